#!/bin/sh
# Creates the private Wine prefix of a build tree and tunes it for unattended tests:
#   wine-prefix.sh <prefix> <stamp file> <folder of the test drives>
# no debugger for crashing children, no graphics driver (creating a console would stall),
# and Windows 10 as the reported version.
set -eu
VM_WINEPREFIX="$1"
STAMP="$2"
DRIVES="$3"
. "$(dirname "$0")/wine-env.sh"
# Never rebuild a prefix under a running server.
if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
fi
rm -rf "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
cat > "$(dirname "$WINEPREFIX")/vm-prefix.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
"Auto"="0"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine]
"Version"="win10"

[HKEY_LOCAL_MACHINE\Software\Wine\Drives]
"n:"="network"
REG
REG_FILE="$(cd "$WINEPREFIX/.." && pwd)/vm-prefix.reg"
# Drive Z: is the host's root in a new prefix.
/usr/bin/wine regedit /S "Z:$(printf '%s' "$REG_FILE" | tr / '\\')" </dev/null >/dev/null 2>&1
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
# Test folders live on drives of their own, so that a drive-root folder the launcher creates
# (its shared uv cache) stays inside the build tree instead of the host's root (Z:): T: for
# every test, V: and W: for the tests of the cache folder that need two drives, and N:, which
# Wine reports as a network drive (GetDriveTypeW), for sources on another machine.
for drive in t v w n; do
    mkdir -p "$DRIVES/$drive"
    ln -sfn "$DRIVES/$drive" "$WINEPREFIX/dosdevices/$drive:"
done
touch "$STAMP"
