#!/bin/bash
# The release build as a distributor runs it, from copies of the sources in two folders of
# different names and depths, one build after the other:
#   1. `cmake --workflow --preset release` gives the same vellumorph.exe in both, byte for byte;
#   2. signed with a throwaway certificate (its password only in the environment) and time-
#      stamped by an authority on loopback, `osslsigncode verify` accepts the signature and
#      the time stamp; removing the signature gives back the unsigned bytes; the password is
#      in no file of the build tree and nowhere in the build's output;
#   3. a wrong password stops the build with a clear message and leaves no unsigned exe; a
#      certificate that does not exist stops the configuration; signing turned off again
#      gives the plain exe;
#   4. the dist target refuses to run without an application folder, and with the demo app
#      gives the same ZIP in both folders, with a SHA256SUMS that checks.
#   release_build_test.sh <source dir> <work folder> <version>
set -euo pipefail
src=$1
work=$2
version=$3
rm -rf "$work"
mkdir -p "$work"
log=$work/log
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done' EXIT

fail() {
    echo "FAILED: $1" >&2
    [ -z "${2-}" ] || sed 's/^/  | /' "$2" >&2
    exit 1
}
# What the release build reads: the sources, nothing generated.
copy_sources() {
    mkdir -p "$1"
    cp -r "$src/CMakeLists.txt" "$src/CMakePresets.json" "$src/cmake" "$src/src" "$1/"
}
in_tree() { (cd "$1" && shift && "$@"); }

unset KESTRUNE_SIGN_PASSWORD SOURCE_DATE_EPOCH
a=$work/a/vellumorph
b=$work/second-build-in-a-longer-path/copy-b
copy_sources "$a"
copy_sources "$b"
exe_a=$a/build/release/vellumorph.exe
exe_b=$b/build/release/vellumorph.exe

# 1. Reproducible.
in_tree "$a" cmake --workflow --preset release >"$log.a" 2>&1 || fail "release build in $a" "$log.a"
in_tree "$b" cmake --workflow --preset release >"$log.b" 2>&1 || fail "release build in $b" "$log.b"
cmp "$exe_a" "$exe_b" || fail "two release builds of the same sources differ"
echo "reproducible: vellumorph.exe $(stat -c %s "$exe_a") bytes, sha256 $(sha256sum "$exe_a" | cut -c1-16)..."

# 2. Signed and time-stamped.
certs=$work/certs
export KESTRUNE_SIGN_PASSWORD="pw $(openssl rand -hex 12) \"'\$"
bash "$src/tests/release/make_test_certificates.sh" "$certs"
python3 "$src/tests/release/tsa_server.py" "$certs/tsa.cnf" "$work/tsa.url" &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/tsa.url" ] && break; sleep 0.1; done
tsa_url=$(cat "$work/tsa.url")
in_tree "$b" cmake --preset release -DKESTRUNE_SIGN_PKCS12="$certs/signing.p12" -DKESTRUNE_SIGN_TIMESTAMP_URL="$tsa_url" \
    >"$log.sign" 2>&1 || fail "configuring the signature" "$log.sign"
in_tree "$b" cmake --build --preset release >>"$log.sign" 2>&1 || fail "signed build" "$log.sign"
osslsigncode verify -CAfile "$certs/signing.pem" -TSA-CAfile "$certs/tsa.pem" -in "$exe_b" >"$log.verify" 2>&1 ||
    fail "osslsigncode does not accept the signed exe" "$log.verify"
grep -qi "timestamp" "$log.verify" || fail "the signature carries no time stamp" "$log.verify"
osslsigncode remove-signature -in "$exe_b" -out "$work/unsigned.exe" >/dev/null 2>&1
cmp "$work/unsigned.exe" "$exe_a" || fail "the signed exe is more than the unsigned one plus a signature"
if grep -rlF -- "$KESTRUNE_SIGN_PASSWORD" "$b/build" "$log".* >"$log.leaks"; then
    fail "the signing password is in files of the build" "$log.leaks"
fi
echo "signed: osslsigncode verify accepts signature and time stamp; password in no build file or output"

# 3. Failures stop the build.
rm -f "$exe_b"
if KESTRUNE_SIGN_PASSWORD="not the password" in_tree "$b" cmake --build --preset release >"$log.wrong" 2>&1; then
    fail "a wrong password did not stop the build" "$log.wrong"
fi
grep -q "the password in KESTRUNE_SIGN_PASSWORD is wrong" "$log.wrong" || fail "no clear message for a wrong password" "$log.wrong"
[ ! -e "$exe_b" ] || fail "a wrong password left an unsigned exe"
if in_tree "$b" cmake --preset release -DKESTRUNE_SIGN_PKCS12="$certs/missing.p12" >"$log.missing" 2>&1; then
    fail "a missing certificate was accepted" "$log.missing"
fi
# CMake wraps its messages: the words may stand on two lines.
tr -s ' \n' ' ' <"$log.missing" | grep -q "signing certificate $certs/missing.p12 does not exist" ||
    fail "no clear message for a missing certificate" "$log.missing"
in_tree "$b" cmake --preset release -DKESTRUNE_SIGN_PKCS12= -DKESTRUNE_SIGN_TIMESTAMP_URL= >"$log.off" 2>&1 &&
    in_tree "$b" cmake --build --preset release >>"$log.off" 2>&1 || fail "build with signing turned off" "$log.off"
cmp "$exe_a" "$exe_b" || fail "signing turned off does not give the plain exe"
echo "failures: wrong password and missing certificate stop the build; turned off, the exe is the plain one"

# 4. The folder to ship.
if in_tree "$b" cmake --build --preset dist >"$log.noapp" 2>&1; then
    fail "dist ran without an application folder" "$log.noapp"
fi
grep -q "no application folder to ship" "$log.noapp" || fail "no clear message without an application folder" "$log.noapp"
for tree in "$a" "$b"; do
    in_tree "$tree" cmake --preset release -DKESTRUNE_APP_DIR="$src/scripts/demo-app" >"$log.dist" 2>&1 &&
        in_tree "$tree" cmake --build --preset dist >>"$log.dist" 2>&1 || fail "dist in $tree" "$log.dist"
done
zip_name=Vellumorph-$version.zip
cmp "$a/build/release/dist/$zip_name" "$b/build/release/dist/$zip_name" || fail "the two folders give different ZIP files"
(cd "$a/build/release/dist" && sha256sum --quiet -c SHA256SUMS) >"$log.sums" 2>&1 || fail "SHA256SUMS does not check" "$log.sums"
unzip -Z1 "$a/build/release/dist/$zip_name" >"$log.list"
printf '%s\n' vellumorph.exe apps/vellumorph/pyproject.toml apps/vellumorph/vellumorph_app/__init__.py \
    apps/vellumorph/vellumorph_app/__main__.py | diff - "$log.list" >&2 || fail "unexpected entries in $zip_name"
echo "dist: $zip_name ($(stat -c %s "$a/build/release/dist/$zip_name") bytes) the same in both folders; SHA256SUMS checks"
