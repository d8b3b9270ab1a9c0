#!/usr/bin/env bash
# A demonstration start of the launcher under Wine: builds the launcher, lays out a small
# demo app beside it and runs a start, showing what the user sees on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
unset http_proxy https_proxy no_proxy all_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY ALL_PROXY KESTRUNE_NET

cmake --preset windows >/dev/null
cmake --build --preset windows

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/apps/vellumorph/vellumorph_app"
cp build/windows/bin/vellumorph.exe "$demo/"
cat > "$demo/apps/vellumorph/pyproject.toml" <<'TOML'
[project]
name = "vellumorph-app"
version = "0.1.0"
dependencies = []
TOML
printf 'print("Vellumorph demo")\n' > "$demo/apps/vellumorph/vellumorph_app/__main__.py"

echo "== First start of $demo/vellumorph.exe"
set +e
(cd "$demo" && ../windows/wine-run vellumorph.exe --demo)
code=$?
set -e
echo "== Launcher exit code: $code"
VM_WINEPREFIX="$PWD/build/windows/wine/prefix" sh -c '. cmake/wine-env.sh && cmake/wine-server.sh stop'
