#!/usr/bin/env bash
# A demonstration start of the launcher under Wine. Builds the launcher whose hosts are on
# loopback, starts the local mirror world, lays out a small demo app beside the launcher and
# runs two starts, showing what the user sees on standard error:
#   first start:  summary line, uv download, interpreter, environment, dependencies, launch
#   second start: summary line, launch
# uv and the interpreter are this build's stand-ins. Only what the demonstration needs is
# built (no test programs). Everything started here is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
. scripts/lib.sh
vm_configure
# The launcher with loopback hosts (and, through it, the stand-in uv and interpreter), what
# the mirror world serves (the stand-in uv release and the test CA), and the private Wine
# prefix.
cmake --build --preset windows --target vellumorph_test_launcher mirror_world_serving wine_prefix

demo=$vm_root/build/demo
rm -rf "$demo"
# The demo gets a drive letter of its own, X: = build/demo/drive, so that the launcher's
# drive-root cache X:\UV_CACHE lands inside the build tree and not in the host's /.
vm_map_drive X "$demo/drive"

# What a distributor ships: the exe with the application's sources beside it.
install=$demo/drive/Vellumorph
mkdir -p "$install/apps"
cp "$vm_build/bin/vellumorph.exe" "$install/"
cp -r scripts/demo-app "$install/apps/vellumorph"

# The local mirror world: the code host, both download proxies and both package indexes
# over HTTPS on loopback, with a throwaway CA trusted only inside the build's private Wine
# prefix. It serves the stand-in uv release, so the first start downloads uv for real.
vm_start_mirror_world

# The stand-ins report what they did: uv prints a progress line like the real one, and the
# "interpreter" logs how it was started.
export FAKE_UV_VERBOSE=1 FAKE_PYTHON_LOG='X:\app-runs.log'
run_start() {
    echo
    echo "== $1: X:\\Vellumorph\\vellumorph.exe"
    set +e
    (cd "$install" && "$vm_build/wine-run" 'X:\Vellumorph\vellumorph.exe')
    local code=$?
    set -e
    echo "== The application ran as: $(tail -n 1 "$demo/drive/app-runs.log" 2>/dev/null || echo '(not started)')"
    echo "== Launcher exit code: $code"
}
run_start "First start"
run_start "Second start"
echo
echo "== Data folder: $install/.kestrune/vellumorph"
ls "$install/.kestrune/vellumorph"
