#!/bin/bash
# The folder a distributor ships for machines without a network, end to end under Wine:
#   - the dist step packs kestrune-offline/ with the world up: the pinned uv archive through
#     the launcher's download bases, the interpreter build that this uv names (its
#     `python list` run under Wine), and the wheels of the demo app and of its build backend,
#     resolved by pip for CPython 3.13 on win_amd64 from the public index, with the markers of
#     that interpreter (a Windows-only and a 3.12-and-later dependency come along, a
#     Linux-only one does not);
#   - the same inputs give the same bytes; SHA256SUMS covers every file;
#   - unzipped into a fresh folder with every host down (they take connections and drop
#     them, counting each), the first start completes and launches the app without any
#     connection, without a "网络偏好" line and without writing net.edition; the warm start
#     after it launches only the app;
#   - a dependency with no such wheel stops the pack, named, and the earlier pack stays.
#   offline_package_test.sh <source dir> <build dir> <test launcher exe> <version> <first port>
# Runs on drive T: of the build's Wine prefix, with the mirror world started by its fixture.
set -euo pipefail
src=$1
launcher=$3
version=$4
port=$5
. "$src/tests/release/package_lib.sh"
package_work "$2" offline-package

pack() {  # app-dir out-dir
    offline_pack "$src" "$build" "$port" vellumorph.exe "$1" "Vellumorph-$version" "$2"
}

cp "$launcher" vellumorph.exe
cp -r "$src/scripts/demo-app" app
# The first upstream base fails: the pack goes on to the next, as the launcher would.
set_world '"uv": {"proxy_a": {"status": 404}}'
pack app dist >pack.log 2>&1 || fail "packing with the offline folder" pack.log
(cd dist && sha256sum --quiet -c SHA256SUMS) >sums.log 2>&1 || fail "SHA256SUMS does not check" sums.log
build_file=cpython-3.13.14+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz
expected_offline="kestrune-offline/python/20251120/$build_file
kestrune-offline/uv-x86_64-pc-windows-msvc.zip
kestrune-offline/wheels/vellum_build-1.0.0-py3-none-any.whl
kestrune-offline/wheels/vellum_colors-1.0.0-py3-none-any.whl
kestrune-offline/wheels/vellum_imaging-2.1.0-cp313-cp313-win_amd64.whl
kestrune-offline/wheels/vellum_modern-1.0.0-py3-none-any.whl
kestrune-offline/wheels/vellum_winsupport-1.0.0-py3-none-any.whl"
unzip -Z1 "dist/Vellumorph-$version.zip" | grep '^kestrune-offline/' >entries.log || true
diff <(echo "$expected_offline") entries.log >&2 || fail "unexpected offline entries in the ZIP"
(cd dist && find kestrune-offline -type f | sort) | diff <(echo "$expected_offline") - >&2 ||
    fail "unexpected files in dist/kestrune-offline"
grep -c '  kestrune-offline/' dist/SHA256SUMS | grep -qx 7 || fail "SHA256SUMS does not list the offline files" dist/SHA256SUMS
cmp "$world/archives/uv.zip" dist/kestrune-offline/uv-x86_64-pc-windows-msvc.zip || fail "the packed uv archive is not the pinned one"

# Reproducible: a second pack of the same inputs gives the same bytes.
pack app dist-again >pack-again.log 2>&1 || fail "packing again" pack-again.log
cmp "dist/Vellumorph-$version.zip" "dist-again/Vellumorph-$version.zip" || fail "two packs of the same inputs differ"

# Unzipped by another tool into a fresh folder, every host down.
unzip -q "dist/Vellumorph-$version.zip" -d Vellumorph
set_world '"dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"]'
export FAKE_PYTHON_LOG="T:\\$name\\app-runs.log" FAKE_UV_LOG="T:\\$name\\uv-calls.log"
status=0
(cd Vellumorph && "$build/wine-run" "T:\\$name\\Vellumorph\\vellumorph.exe") >start.out 2>start.log || status=$?
[ "$status" -eq 0 ] || fail "the first start of the unzipped folder exited with $status" start.log
[ "$(wc -l <app-runs.log)" -eq 1 ] || fail "the app did not run once" start.log
grep -q "网络偏好" start.log && fail "the first start chose a network edition" start.log
[ -s "$world/requests.log" ] && fail "a host saw a connection" "$world/requests.log"
[ -e Vellumorph/.kestrune/vellumorph/net.edition ] && fail "the first start wrote net.edition" start.log
grep -q -- '"--offline","--no-index","--find-links"' uv-calls.log || fail "the app was not installed from the wheels" uv-calls.log
grep -q '"UV_PYTHON_INSTALL_MIRROR":"file:///' uv-calls.log || fail "the interpreter did not come from the folder" uv-calls.log

status=0
(cd Vellumorph && "$build/wine-run" "T:\\$name\\Vellumorph\\vellumorph.exe") >warm.out 2>warm.log || status=$?
[ "$status" -eq 0 ] || fail "the warm start exited with $status" warm.log
[ -s warm.log ] && fail "the warm start printed something" warm.log
[ "$(wc -l <app-runs.log)" -eq 2 ] || fail "the warm start did not run the app" warm.log
[ "$(wc -l <uv-calls.log)" -eq 3 ] || fail "the warm start ran uv" uv-calls.log
[ -s "$world/requests.log" ] && fail "a host saw a connection on the warm start" "$world/requests.log"

# A dependency that has no wheel for Windows stops the pack with its name; what an earlier
# pack left stays as it was.
set_world
cp -r app app-linux-only
sed -i 's/"vellum-imaging",/"vellum-imaging",\n    "vellum-linuxonly",/' app-linux-only/pyproject.toml
before=$(sha256sum "dist/Vellumorph-$version.zip")
if pack app-linux-only dist >missing.log 2>&1; then fail "a dependency without a Windows wheel was packed" missing.log; fi
grep -q "vellum-linuxonly" missing.log || fail "the failed pack does not name the dependency" missing.log
[ "$(sha256sum "dist/Vellumorph-$version.zip")" = "$before" ] || fail "a failed pack changed the earlier one"
[ -d dist/kestrune-offline ] && [ ! -e dist/kestrune-offline.partial ] || fail "a failed pack left its folder half made"
echo "packed with kestrune-offline (reproducibly), unzipped, started with every host down: no connection, the app ran"
