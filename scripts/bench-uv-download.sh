#!/usr/bin/env bash
# Side by side, in one run, over loopback HTTPS from the local mirror world:
#   - download + SHA-256 check + extraction of uv.exe from a release-sized (~20 MB) archive
#     by the launcher's own code under Wine (in one process, Wine's start-up not counted),
#   - curl + unzip of the same URL on the host,
#   - the peak memory of the real launcher exe while it fetches that archive on a first
#     start, next to a do-nothing Windows program's (Wine's own floor).
# Goals: launcher / baseline <= 1.3; the launcher's own memory well under 16 MB.
# Uses the Windows build tree (build/windows); builds what it needs. Not a timed test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ROUNDS=${ROUNDS:-5}
vm_configure
cmake --build --preset windows --target uv_download_bench_all wine_prefix >/dev/null

WORLD=$vm_build/mirror-world
RUN="$vm_build/wine-run"
BIN=$vm_build/bin
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

vm_start_mirror_world
printf '{"generation": "bench", "uv": {"code": {"file": "bench.zip"}}}' > "$WORLD/world.json"
for _ in $(seq 200); do [ "$(cat "$WORLD/world.ack" 2>/dev/null)" = bench ] && break; sleep 0.02; done

URL="https://localhost:$VM_MIRROR_PORT/astral-sh/uv/releases/download/0.11.28/uv-x86_64-pc-windows-msvc.zip"
DIGEST=$(sha256sum "$WORLD/archives/bench.zip" | cut -d' ' -f1)
SIZE=$(stat -c %s "$WORLD/archives/bench.zip")
WORK=$(mktemp -d)
vm_at_exit 'rm -rf "$WORK"'

now() { date +%s.%N; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

echo "archive: $SIZE bytes, $ROUNDS rounds, each side taken at its best (median in brackets)"
ours=(); base=(); outer=(); peak=(); private=(); down=(); extract=()
for i in $(seq "$ROUNDS"); do
    rm -rf "$WORK"/*
    t0=$(now)
    curl -sS --cacert "$WORLD/tls/test-ca.pem" -o "$WORK/b.zip" "$URL"
    unzip -q -o "$WORK/b.zip" uv.exe -d "$WORK/b"
    t1=$(now)
    base+=("$(echo "$t1 - $t0" | bc)")

    t0=$(now)
    line=$("$RUN" "$BIN/uv_download_bench.exe" inprocess "$URL" "$(winpath "$WORK/a.zip")" "$(winpath "$WORK/uv.exe")" "$DIGEST" \
           2>"$WORK/err") || { cat "$WORK/err" >&2; exit 1; }
    t1=$(now)
    cmp -s "$WORK/uv.exe" "$WORK/b/uv.exe" || { echo "extracted tools differ" >&2; exit 1; }
    ours+=("$(echo "$line" | field ' seconds')")
    down+=("$(echo "$line" | field download_seconds)")
    extract+=("$(echo "$line" | field extract_seconds)")
    outer+=("$(echo "$t1 - $t0" | bc)")
    peak+=("$(echo "$line" | field peak_working_set_mb)")
    private+=("$(echo "$line" | field peak_private_mb)")
done

stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.3f [%.3f]", a[1], a[int((NR+1)/2)]}'; }
best() { printf '%s\n' "$@" | sort -n | head -1; }
echo "launcher code (in-process, Wine)          : $(stats "${ours[@]}") s"
echo "  of which download + SHA-256 / extraction : $(stats "${down[@]}") s / $(stats "${extract[@]}") s"
echo "  SHA-256 of 20 MiB alone (BCrypt, Wine)  : $("$RUN" "$BIN/uv_download_bench.exe" sha | field sha256_20mib_seconds) s"
echo "launcher code incl. Wine process start    : $(stats "${outer[@]}") s"
echo "curl + unzip (host)                       : $(stats "${base[@]}") s"
echo "ratio launcher / baseline (best)          : $(echo "scale=2; $(best "${ours[@]}") / $(best "${base[@]}")" | bc)  (goal <= 1.3)"
echo "ratio incl. Wine process start (best)     : $(echo "scale=2; $(best "${outer[@]}") / $(best "${base[@]}")" | bc)"
echo "bench process peak working set / private  : $(best "${peak[@]}") / $(best "${private[@]}") MB"

# The real exe on a first start (international edition: the code host first). Its later
# steps run too; the memory peak of the launcher process is what counts here.
mkdir -p "$WORK/exe"
cp "$BIN/vellumorph-bench.exe" "$WORK/exe/vellumorph.exe"
exe=$("$RUN" "$BIN/uv_download_bench.exe" child "$(winpath "$WORK/exe/vellumorph.exe")" "$(winpath "$WORK/exe")" KESTRUNE_NET=en)
floor=$("$RUN" "$BIN/uv_download_bench.exe" child "$(winpath "$BIN/uv_companion.exe")" "$(winpath "$WORK")")
[ -f "$WORK/exe/.kestrune/vellumorph/uv/uv.exe" ] || { echo "the launcher did not install uv.exe" >&2; exit 1; }
echo "launcher exe peak working set / private   : $(echo "$exe" | field peak_working_set_mb) / $(echo "$exe" | field peak_private_mb) MB"
echo "do-nothing program (Wine's floor)         : $(echo "$floor" | field peak_working_set_mb) / $(echo "$floor" | field peak_private_mb) MB"
echo "launcher above the floor (working set)    : $(echo "$(echo "$exe" | field peak_working_set_mb) - $(echo "$floor" | field peak_working_set_mb)" | bc) MB  (goal < 16)"
