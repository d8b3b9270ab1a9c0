#!/bin/sh
# Keeps one wineserver alive for a test run of this build's prefix, and stops it again.
#   wine-server.sh ensure   start the server and Wine's own processes if not running
#   wine-server.sh stop     shut them down (this prefix only)
# Every Wine process started here has all its stdio detached: Wine's system processes
# would otherwise inherit the test runner's pipes and keep them open for ever.
set -u
: "${WINEPREFIX:?}"
case "$1" in
ensure)
    (
        flock 9
        # A second server for the same prefix exits at once with status 2.
        if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
            timeout 60 /usr/bin/wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&-
        fi
    ) 9>"$WINEPREFIX.lock"
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac
