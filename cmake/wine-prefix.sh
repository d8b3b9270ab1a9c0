#!/bin/sh
# Creates the private Wine prefix of a build tree and tunes it for unattended tests:
# no debugger for crashing children, no graphics driver (creating a console would stall),
# and Windows 10 as the reported version.
set -eu
VM_WINEPREFIX="$1"
STAMP="$2"
. "$(dirname "$0")/wine-env.sh"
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
REG
REG_FILE="$(cd "$WINEPREFIX/.." && pwd)/vm-prefix.reg"
# Drive Z: is the host's root in a new prefix.
/usr/bin/wine regedit /S "Z:$(printf '%s' "$REG_FILE" | tr / '\\')" </dev/null >/dev/null 2>&1
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
touch "$STAMP"
