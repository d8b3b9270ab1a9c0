#!/bin/bash
# The folder a distributor hands out, end to end under Wine: the launcher (here the one whose
# hosts are the local mirror world) signed with a throwaway certificate, the demo app with
# caches and build outputs beside its sources, packaged by the dist step, unzipped into a
# fresh folder by another tool, completes a first start.
#   - `osslsigncode verify` accepts the signed exe, and fails it when one byte is flipped;
#   - SHA256SUMS checks; the ZIP holds no cache or build output;
#   - the unzipped, signed exe downloads uv, installs the interpreter, the environment and
#     the app, and runs it, with the edition from the shipped kestrune.config.toml.
#   signed_package_test.sh <source dir> <build dir> <test launcher exe> <version>
# Runs on drive T: of the build's Wine prefix, with the mirror world started by its fixture.
set -euo pipefail
src=$1
launcher=$3
version=$4
. "$src/tests/release/package_lib.sh"
package_work "$2" release-package

# Signed with a certificate made just now; its password only in the environment.
export KESTRUNE_SIGN_PASSWORD=$(openssl rand -hex 16)
bash "$src/tests/release/make_test_certificates.sh" certs
cp "$launcher" vellumorph.exe
bash "$src/cmake/sign.sh" vellumorph.exe certs/signing.p12 >sign.log 2>&1 || fail "signing" sign.log
osslsigncode verify -CAfile certs/signing.pem -in vellumorph.exe >verify.log 2>&1 ||
    fail "osslsigncode does not accept the signed exe" verify.log
# One byte of code flipped: the digest over the file no longer matches the signed one.
cp vellumorph.exe flipped.exe
offset=$((0x1400))
byte=$(od -An -tu1 -j "$offset" -N1 flipped.exe | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of=flipped.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile certs/signing.pem -in flipped.exe >flipped.log 2>&1; then
    fail "osslsigncode accepts a signed exe with a flipped byte" flipped.log
fi
grep -q "MISMATCH" flipped.log || fail "the flipped byte failed verification for another reason" flipped.log

# The demo app as a developer's folder looks after a while: caches, a checkout, builds, a lock.
cp -r "$src/scripts/demo-app" app
mkdir -p app/vellumorph_app/__pycache__ app/.git app/build/lib app/dist app/vellumorph_app.egg-info
touch app/vellumorph_app/__pycache__/__main__.cpython-313.pyc app/.git/HEAD app/build/lib/x.py \
      app/dist/vellumorph_app-0.1.0.whl app/vellumorph_app.egg-info/PKG-INFO app/uv.lock app/stray.pyc
printf 'net = "en"\n' >kestrune.config.toml
python3 "$src/cmake/make-dist.py" --exe vellumorph.exe --app-dir app --config kestrune.config.toml \
    --name "Vellumorph-$version" --out-dir dist >dist.log 2>&1 || fail "packaging" dist.log
(cd dist && sha256sum --quiet -c SHA256SUMS) >sums.log 2>&1 || fail "SHA256SUMS does not check" sums.log
unzip -Z1 "dist/Vellumorph-$version.zip" >entries.log
printf '%s\n' vellumorph.exe kestrune.config.toml apps/vellumorph/pyproject.toml apps/vellumorph/vellumorph_app/__init__.py \
    apps/vellumorph/vellumorph_app/__main__.py | diff - entries.log >&2 || fail "unexpected entries in the ZIP"

# Unzipped by another tool into a fresh folder.
unzip -q "dist/Vellumorph-$version.zip" -d Vellumorph
cmp vellumorph.exe Vellumorph/vellumorph.exe || fail "the exe in the ZIP is not the signed one"

# Whatever an earlier test left in the mirror world: back to a plain one.
set_world

export FAKE_PYTHON_LOG="T:\\$name\\app-runs.log"
status=0
(cd Vellumorph && "$build/wine-run" "T:\\$name\\Vellumorph\\vellumorph.exe") >start.out 2>start.log || status=$?
[ "$status" -eq 0 ] || fail "the first start of the unzipped folder exited with $status" start.log
grep -q "配置文件 kestrune.config.toml" start.log || fail "the shipped configuration file was not read" start.log
grep -q "vellumorph_app" app-runs.log 2>/dev/null || fail "the app did not run" start.log
[ -f Vellumorph/.kestrune/vellumorph/uv/uv.exe ] && [ -f Vellumorph/.kestrune/vellumorph/venv/app.stamp ] ||
    fail "the first start did not lay out uv and the environment" start.log
echo "signed (a flipped byte fails verification), packaged, unzipped: the first start ran the app"
