#!/bin/bash
# A publisher's settings file, the example of README.md ("Building the launcher for your own
# app"), read with `cmake --preset release -C <file>` into a fresh build folder:
#   1. the launcher is configured for that app: its names, Python and uv release in the
#      settings header, its file name, its version resource, and the dist step's arguments;
#   2. a bad value stops the configuration with the setting's name and the rule it broke;
#      a uv release without its digest, and a build option under its earlier VELLUMORPH_
#      name, stop it too.
# Configuration only (no compiling): a few seconds per case.
#   settings_file_test.sh <source dir> <work folder>
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/publisher/app"
log=$work/log

fail() {
    echo "FAILED: $1" >&2
    [ -z "${2-}" ] || sed 's/^/  | /' "$2" >&2
    exit 1
}
configure() {  # build folder, then cmake's arguments
    local tree=$1
    shift
    rm -rf "$tree"
    (cd "$src" && cmake --preset release -B "$tree" "$@")
}

# The example as README.md shows it, in the publisher's own repository beside its app.
settings=$work/publisher/acme.cmake
awk '/^<!-- settings file example -->$/ {found = 1; next} found && /^```cmake$/ {inside = 1; next}
     inside && /^```$/ {exit} inside {print}' "$src/README.md" >"$settings"
[ -s "$settings" ] || fail "README.md holds no settings file example"
touch "$work/publisher/app/pyproject.toml" "$work/publisher/acme.ico"

# 1. The app's launcher.
tree=$work/acme
configure "$tree" -C "$settings" >"$log.good" 2>&1 || fail "configuring with the README's settings file" "$log.good"
header=$tree/generated/default/build_settings.h
for line in '#define KESTRUNE_APP_NAME "Acme Studio"' '#define KESTRUNE_APP_FOLDER "acme-studio"' \
            '#define KESTRUNE_APP_MODULE "acme.studio"' '#define KESTRUNE_PYTHON_VERSION "3.12"' \
            '#define KESTRUNE_UV_VERSION "0.11.28"'; do
    grep -qxF "$line" "$header" || fail "the settings header lacks: $line" "$header"
done
rc=$tree/generated/default/resources/launcher.rc
for line in 'VALUE "CompanyName", "Acme Software GmbH"' 'VALUE "FileDescription", "Acme Studio launcher"' \
            'VALUE "FileVersion", "2.4.0"' 'VALUE "LegalCopyright", "© 2026 Acme Software GmbH"' \
            'VALUE "OriginalFilename", "acme-studio.exe"' 'VALUE "ProductName", "Acme Studio"' 'FILEVERSION 2,4,0,0'; do
    grep -qF "$line" "$rc" || fail "the version resource lacks: $line" "$rc"
done
grep -q 'build acme-studio\.exe' "$tree/build.ninja" || fail "the launcher is not named acme-studio.exe" "$log.good"
dist=$(grep -- '--exe-name' "$tree/build.ninja" || true)
for argument in '--exe-name acme-studio.exe' '--app-folder acme-studio' '--python-version 3.12' "--app-dir $work/publisher/app" \
                '--name "Acme Studio-2.4.0"'; do
    [[ $dist == *"$argument"* ]] || fail "the dist step lacks $argument: $dist"
done

# 2. Each bad value stops the configuration, naming the setting and the rule.
check_refused() {  # what the output must say, then cmake's arguments
    local expected=$1
    shift
    if configure "$work/bad" "$@" >"$log.bad" 2>&1; then
        fail "configured with $*" "$log.bad"
    fi
    # CMake wraps long messages: compare with the line breaks and indents taken out.
    tr '\n' ' ' <"$log.bad" | tr -s ' ' | grep -qF -- "$expected" || fail "no message \"$expected\" for $*" "$log.bad"
}
check_refused 'KESTRUNE_APP_NAME = "[Acme]": it holds "[" or "]"' -C "$settings" -DKESTRUNE_APP_NAME=[Acme]
check_refused 'KESTRUNE_APP_FOLDER = "con": Windows keeps the name CON for a device' -C "$settings" -DKESTRUNE_APP_FOLDER=con
check_refused 'KESTRUNE_APP_MODULE = "acme-studio": a module is one or more Python identifiers' \
    -C "$settings" -DKESTRUNE_APP_MODULE=acme-studio
check_refused 'KESTRUNE_PYTHON_VERSION = "3.15": uv 0.11.28 installs CPython 3.8 to 3.14' -C "$settings" -DKESTRUNE_PYTHON_VERSION=3.15
check_refused 'KESTRUNE_UV_VERSION = "0.10.9": the launcher sets UV_SYSTEM_CERTS, which uv knows from 0.11.0 on' \
    -C "$settings" -DKESTRUNE_UV_VERSION=0.10.9
check_refused 'KESTRUNE_EXE_NAME = "acme.exe": the file name is given without .exe' -C "$settings" -DKESTRUNE_EXE_NAME=acme.exe
check_refused 'KESTRUNE_APP_VERSION = "2.4-beta": the version is one to four numbers' -C "$settings" -DKESTRUNE_APP_VERSION=2.4-beta
check_refused 'KESTRUNE_UV_VERSION = "0.11.30": set KESTRUNE_UV_ARCHIVE_SHA256 with it' -DKESTRUNE_UV_VERSION=0.11.30
check_refused 'KESTRUNE_UV_ARCHIVE_SHA256 = "'"$(printf 'ab%.0s' $(seq 32))"'": set KESTRUNE_UV_VERSION with it' \
    -DKESTRUNE_UV_ARCHIVE_SHA256="$(printf 'ab%.0s' $(seq 32))"
check_refused 'VELLUMORPH_SIGN_PKCS12 is now called KESTRUNE_SIGN_PKCS12' -DVELLUMORPH_SIGN_PKCS12=/secure/codesign.p12
echo "settings file: configured for Acme Studio; bad values refused by name"
