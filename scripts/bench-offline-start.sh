#!/usr/bin/env bash
# A first start of the demo app served by its offline folder against one served by the
# network (the local mirror world on loopback), under Wine, with the stand-in uv and
# interpreter: the two alternate within each round, in fresh folders, and the medians are
# printed side by side. Also the size of the offline folder that the dist step packs.
#   bench-offline-start.sh [rounds]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}

scripts/install-deps.sh
. scripts/lib.sh
vm_configure
cmake --build --preset windows --target vellumorph_test_launcher mirror_world wine_prefix >/dev/null

bench=$vm_root/build/bench-offline
rm -rf "$bench"
mkdir -p "$bench"
vm_map_drive X "$bench/drive"
"$vm_build/wine-run" cmd.exe /c exit
vm_start_mirror_world

# The demo app packed with its offline folder, as the release test packs it.
. tests/release/package_lib.sh
cp "$vm_build/bin/vellumorph.exe" "$bench/vellumorph.exe"
offline_pack "$vm_root" "$vm_build" "$VM_MIRROR_PORT" "$bench/vellumorph.exe" scripts/demo-app Vellumorph "$bench/dist" >/dev/null
unzip -q "$bench/dist/Vellumorph.zip" -d "$bench/unpacked"

# One first start in a fresh copy: milliseconds from start to the app's exit.
first_start() {  # with|without
    local dir=$bench/drive/Vellumorph
    rm -rf "$dir" "$bench/drive/UV_CACHE"
    cp -r "$bench/unpacked" "$dir"
    [ "$1" = with ] || rm -rf "$dir/kestrune-offline"
    local start end
    start=$(date +%s%N)
    (cd "$dir" && "$vm_build/wine-run" 'X:\Vellumorph\vellumorph.exe' run >/dev/null 2>"$bench/last.err") ||
        { cat "$bench/last.err" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

declare -a offline network
for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
        offline+=("$(first_start with)")
        network+=("$(first_start without)")
    else
        network+=("$(first_start without)")
        offline+=("$(first_start with)")
    fi
done

stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%d | %d | %d", a[int((NR+1)/2)], a[1], a[NR]}'; }
echo
echo "First start of the demo app, $rounds rounds (ms; uv and the interpreter are stand-ins):"
echo
echo "| served by | median | min | max |"
echo "|---|---|---|---|"
echo "| kestrune-offline, every host unused | $(stats "${offline[@]}") |"
echo "| the network (mirror world on loopback) | $(stats "${network[@]}") |"
echo
folder=$bench/dist/kestrune-offline
echo "Offline folder of the demo app: $(du -sb "$folder" | cut -f1) bytes in $(find "$folder" -type f | wc -l) files"
( cd "$folder" && find . -type f -printf '  %s  %P\n' | sort -k2 )
echo "Vellumorph.zip with it: $(stat -c %s "$bench/dist/Vellumorph.zip") bytes"
