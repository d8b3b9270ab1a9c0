#!/bin/bash
# The folder a publisher of another app ships for machines without a network (the test
# build's other app: tests/CMakeLists.txt), end to end under Wine:
#   - the dist step packs that app's launcher under its own file name, its sources as
#     apps/<its folder>, and kestrune-offline/ with its pinned uv release, the interpreter
#     build that this uv names for its Python, and the wheels for that Python;
#   - unzipped into a fresh folder with every host down, the first start completes from the
#     folder and runs the app's module without any connection; the warm start after it
#     launches only the app.
#   other_app_package_test.sh <source dir> <build dir> <launcher exe> <first port> <exe name>
#                             <app folder> <module> <Python version> <uv release>
# Runs on drive T: of the build's Wine prefix, with the mirror world started by its fixture.
set -euo pipefail
src=$1
launcher=$3
port=$4
exe=$5.exe
folder=$6
module=$7
python=$8
uv=$9
. "$src/tests/release/package_lib.sh"
package_work "$2" other-app-package

cp "$launcher" "$exe"
mkdir -p "app/${module//.//}"
printf '[build-system]\nrequires = ["vellum-build>=1.0"]\nbuild-backend = "vellum_build"\n\n[project]\nname = "%s"\nversion = "1.0"\ndependencies = ["vellum-colors>=1.0", "vellum-imaging"]\n' \
    "$folder" >app/pyproject.toml
part=app
for piece in ${module//./ }; do
    part=$part/$piece
    touch "$part/__init__.py"
done
echo "print('hi')" >"$part/__main__.py"
set_world
offline_pack "$src" "$build" "$port" "$exe" app Other dist \
    --exe-name "$exe" --app-folder "$folder" --python-version "$python" --uv-version "$uv" \
    --uv-sha256 "$(sha256sum "$world/archives/uv-$uv.zip" | cut -d' ' -f1)" >pack.log 2>&1 || fail "packing the other app" pack.log
(cd dist && sha256sum --quiet -c SHA256SUMS) >sums.log 2>&1 || fail "SHA256SUMS does not check" sums.log
cmp "$world/archives/uv-$uv.zip" dist/kestrune-offline/uv-x86_64-pc-windows-msvc.zip || fail "the packed uv archive is not the pinned one"
# What the ZIP holds: the launcher under its name, the sources under the app's folder, the
# interpreter build of its Python with the downloads list that pins it, and the wheels for it (the CPython 3.12 one of vellum-imaging).
sources=$(cd app && find . -type f | sed "s|^\./|apps/$folder/|")
expected=$(printf '%s\n' "$exe" $sources \
    kestrune-offline/python/20251120/cpython-3.12.12+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz \
    kestrune-offline/python/python-downloads.json \
    kestrune-offline/uv-x86_64-pc-windows-msvc.zip kestrune-offline/wheels/vellum_build-1.0.0-py3-none-any.whl \
    kestrune-offline/wheels/vellum_colors-1.0.0-py3-none-any.whl kestrune-offline/wheels/vellum_imaging-2.1.0-cp312-cp312-win_amd64.whl \
    kestrune-offline/wheels/vellum_modern-1.0.0-py3-none-any.whl kestrune-offline/wheels/vellum_winsupport-1.0.0-py3-none-any.whl | sort)
unzip -Z1 dist/Other.zip | sort | diff <(echo "$expected") - >&2 || fail "unexpected entries in the ZIP"

# Unzipped by another tool into a fresh folder, every host down.
unzip -q dist/Other.zip -d Other
set_world '"dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"]'
export FAKE_PYTHON_LOG="T:\\$name\\app-runs.log" FAKE_UV_LOG="T:\\$name\\uv-calls.log"
status=0
(cd Other && "$build/wine-run" "T:\\$name\\Other\\$exe") >start.out 2>start.log || status=$?
[ "$status" -eq 0 ] || fail "the first start of the unzipped folder exited with $status" start.log
[ "$(wc -l <app-runs.log)" -eq 1 ] || fail "the app did not run once" start.log
grep -qF "\"-m\",\"$module\"" app-runs.log || fail "the app's module did not run" app-runs.log
grep -qF "安装 Python $python ..." start.log || fail "the interpreter of the app's Python was not installed from the folder" start.log
grep -qF "安装 uv $uv ..." start.log || fail "the app's uv release was not installed from the folder" start.log
[ -s "$world/requests.log" ] && fail "a host saw a connection" "$world/requests.log"
grep -q '"python","install","'"$python"'"' uv-calls.log || fail "uv was not asked for Python $python" uv-calls.log
grep -q -- '"--offline","--no-index","--find-links"' uv-calls.log || fail "the app was not installed from the wheels" uv-calls.log
[ -f "Other/.kestrune/$folder/venv/pyvenv.cfg" ] || fail "no environment in .kestrune/$folder" start.log

status=0
(cd Other && "$build/wine-run" "T:\\$name\\Other\\$exe") >warm.out 2>warm.log || status=$?
[ "$status" -eq 0 ] || fail "the warm start exited with $status" warm.log
[ -s warm.log ] && fail "the warm start printed something" warm.log
[ "$(wc -l <app-runs.log)" -eq 2 ] || fail "the warm start did not run the app" warm.log
[ "$(wc -l <uv-calls.log)" -eq 3 ] || fail "the warm start ran uv" uv-calls.log
echo "the other app packed with its offline folder (Python $python, uv $uv), unzipped, started with every host down"
