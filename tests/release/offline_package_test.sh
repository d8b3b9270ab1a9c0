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
#   - a dependency with no such wheel stops the pack, named, and the earlier pack stays;
#   - the interpreter build is checked against the digest its release publishes on the code
#     host: a build that every mirror serves with other bytes stops the pack, and the folder
#     holds the one build as a downloads list, which the offline start asks uv for;
#   - with the app's lock, the pack takes exactly the lock's files for Windows, each checked
#     against the lock's hash (a file the index serves with other bytes stops the pack, named),
#     and the packed folder serves a first start with every host down.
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
kestrune-offline/python/python-downloads.json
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
grep -c '  kestrune-offline/' dist/SHA256SUMS | grep -qx 8 || fail "SHA256SUMS does not list the offline files" dist/SHA256SUMS
build_digest=$(sha256sum "$world/files/20251120/$build_file" | cut -d' ' -f1)
grep -q "\"sha256\": \"$build_digest\"" dist/kestrune-offline/python/python-downloads.json ||
    fail "the downloads list does not pin the packed build" dist/kestrune-offline/python/python-downloads.json
# Without a lock, what pip resolved is recorded with its digests beside the ZIP.
grep -q "^vellum-colors==1.0.0 --hash=sha256:$(sha256sum "$world/wheels/vellum_colors-1.0.0-py3-none-any.whl" | cut -d' ' -f1)" \
    dist/offline-wheels.txt || fail "the resolved set is not recorded" dist/offline-wheels.txt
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
grep -q "使用离线目录 kestrune-offline 安装 Python 3.13" start.log && ! grep -q "安装 Python 3.13失败" start.log ||
    fail "the interpreter did not come from the folder's pinned build" start.log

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

# The interpreter build that no mirror serves as its release published it stops the pack.
set_world "\"tampered\": {\"*\": [\"$build_file\"]}"
if pack app dist >build.log 2>&1; then fail "a build that does not match its digest was packed" build.log; fi
grep -q "$build_file" build.log && grep -q "$build_digest" build.log || fail "the failed pack does not name the build" build.log
[ "$(sha256sum "dist/Vellumorph-$version.zip")" = "$before" ] || fail "a failed pack changed the earlier one"

# From the app's lock: exactly its files for Windows, each checked against the lock.
set_world
cp -r app app-locked
index="https://localhost:$((port + 4))"
{
    printf 'lock-version = "1.0"\ncreated-by = "uv"\nrequires-python = ">=3.13"\n'
    for entry in vellum-colors:1.0.0:vellum_colors-1.0.0-py3-none-any.whl \
                 vellum-imaging:2.1.0:vellum_imaging-2.1.0-cp313-cp313-win_amd64.whl \
                 vellum-palette:1.0.0:vellum_palette-1.0.0-py3-none-any.whl \
                 vellum-build:1.0.0:vellum_build-1.0.0-py3-none-any.whl; do
        IFS=: read -r pkg ver file <<<"$entry"
        printf '\n[[packages]]\nname = "%s"\nversion = "%s"\nwheels = [{ url = "%s/packages/%s", hashes = { sha256 = "%s" } }]\n' \
            "$pkg" "$ver" "$index" "$file" "$(sha256sum "$world/wheels/$file" | cut -d' ' -f1)"
    done
    # Linux only: listed, never packed.
    printf '\n[[packages]]\nname = "vellum-linuxonly"\nversion = "1.0.0"\nmarker = "sys_platform == '"'"'linux'"'"'"\n'
    printf 'wheels = [{ url = "%s/packages/vellum_linuxonly-1.0.0-cp313-cp313-manylinux_2_17_x86_64.whl", hashes = { sha256 = "%s" } }]\n' \
        "$index" "$(sha256sum "$world/wheels/vellum_linuxonly-1.0.0-cp313-cp313-manylinux_2_17_x86_64.whl" | cut -d' ' -f1)"
} >app-locked/pylock.toml
pack app-locked dist-locked >locked.log 2>&1 || fail "packing from the lock" locked.log
(cd dist-locked && find kestrune-offline/wheels -type f | sort) | diff - <(printf '%s\n' \
    kestrune-offline/wheels/pylock.toml kestrune-offline/wheels/pylock.toml.sha256 \
    kestrune-offline/wheels/vellum_build-1.0.0-py3-none-any.whl kestrune-offline/wheels/vellum_colors-1.0.0-py3-none-any.whl \
    kestrune-offline/wheels/vellum_imaging-2.1.0-cp313-cp313-win_amd64.whl kestrune-offline/wheels/vellum_palette-1.0.0-py3-none-any.whl) >&2 ||
    fail "the pack took other files than the lock's for Windows"
grep -q "^$(sha256sum app-locked/pylock.toml | cut -d' ' -f1)  pylock.toml" dist-locked/kestrune-offline/wheels/pylock.toml.sha256 ||
    fail "the folder's lock is not tied to the app's"
[ -e dist-locked/offline-wheels.txt ] && fail "a pack from a lock recorded a resolution"
grep -q "/packages/vellum_imaging" "$world/requests.log" || fail "the lock's files were not fetched from the lock's URLs"

# Unzipped, every host down: the folder's lock serves the first start.
rm -rf Vellumorph-locked
unzip -q "dist-locked/Vellumorph-$version.zip" -d Vellumorph-locked
set_world '"dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"]'
export FAKE_UV_LOG="T:\\$name\\uv-locked.log"
status=0
(cd Vellumorph-locked && "$build/wine-run" "T:\\$name\\Vellumorph-locked\\vellumorph.exe") >locked-start.out 2>locked-start.log || status=$?
[ "$status" -eq 0 ] || fail "the first start of the locked pack exited with $status" locked-start.log
[ -s "$world/requests.log" ] && fail "a host saw a connection" "$world/requests.log"
grep -q '"pip","sync"' uv-locked.log && grep -q '"--offline","T:' uv-locked.log || fail "the folder's lock did not serve" uv-locked.log
ls Vellumorph-locked/.kestrune/vellumorph/venv/Lib/site-packages/ | grep -q '^vellum-palette.locked$' ||
    fail "the locked packages are not installed"

# A file that the index serves with other bytes than the lock's stops the pack, named.
set_world '"tampered": {"public_index": ["vellum_palette-1.0.0-py3-none-any.whl"]}'
before_locked=$(sha256sum "dist-locked/Vellumorph-$version.zip")
if pack app-locked dist-locked >tampered.log 2>&1; then fail "a tampered file was packed" tampered.log; fi
grep -q "vellum_palette-1.0.0-py3-none-any.whl of vellum-palette 1.0.0" tampered.log && grep -q "does not match the lock" tampered.log ||
    fail "the failed pack does not name the tampered file" tampered.log
[ "$(sha256sum "dist-locked/Vellumorph-$version.zip")" = "$before_locked" ] || fail "a failed pack changed the earlier one"

echo "packed with kestrune-offline (reproducibly, and from a lock), unzipped, started with every host down: no connection, the app ran"
