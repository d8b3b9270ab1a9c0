#!/usr/bin/env bash
# The size of the release executable and the speed of its warm start for each way of
# optimising it, side by side in one run (not a test; nothing here passes or fails):
#   -O3      CMake's default for Release
#   -O2
#   -Os      what the release build uses
#   -O2 LTO  link-time optimisation (-flto)
#   -Os LTO
# Each variant is a release build of its own with the production settings
# (build/bench-size/<variant>; kept, so a second run only relinks). Each variant's exe then
# makes warm starts of two apps, alternating with a program that only starts the same
# interpreter and waits for it (bench_warm_start.exe, as in scripts/bench-warm-start.sh):
#   small  200 files, 2 MB: a typical app, where process start-up dominates;
#   large  64 files, 64 MiB: the sources' fingerprint dominates, so a slower hash loop shows.
# The interpreter is this build's stand-in, which exits at once. Size goal: 614,400 bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
rounds=${ROUNDS:-15}

variants=("O3|-O3|OFF" "O2|-O2|OFF" "Os|-Os|OFF" "O2-LTO|-O2|ON" "Os-LTO|-Os|ON")

vm_configure
cmake --build --preset windows --target vellumorph_env_launcher fake_uv bench_start_and_wait bench_warm_start wine_prefix >/dev/null
build=$vm_build
bench=$vm_root/build/bench-size

mkdir -p "$bench"
declare -A size
for variant in "${variants[@]}"; do
    IFS='|' read -r name flag lto <<<"$variant"
    tree=$bench/$name
    if cmake --preset release -B "$tree" -DKESTRUNE_OPTIMIZATION="$flag" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION="$lto" \
             >"$tree.log" 2>&1 && cmake --build "$tree" --target vellumorph >>"$tree.log" 2>&1; then
        size[$name]="$(stat -c %s "$tree/vellumorph.exe") bytes"
    else
        size[$name]="build failed ($(grep -m1 -o 'internal compiler error' "$tree.log" || echo "see $tree.log"))"
    fi
done

# A drive of its own (Y:), so that the drive-root uv cache stays in the build tree.
rm -rf "$bench/drive"
vm_map_drive Y "$bench/drive"
python3 - "$bench/drive" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(1)
def app(name, files, size):
    folder = os.path.join(root, name, "apps", "vellumorph")
    os.makedirs(folder)
    open(os.path.join(folder, "pyproject.toml"), "w").write('[project]\nname = "vellumorph-app"\nversion = "1.0"\n')
    block = bytes(random.getrandbits(7) for _ in range(size // files))
    for i in range(files - 1):
        sub = os.path.join(folder, "vellumorph_app", f"pkg{i % 8}", f"sub{i % 3}")
        os.makedirs(sub, exist_ok=True)
        open(os.path.join(sub, f"mod{i}.py"), "wb").write(block[i:] + block[:i])
app("small", 200, 2 * 1024 * 1024)
app("large", 64, 64 * 1024 * 1024)
PY

# The stand-in uv's mirrors are alive while something listens on the launcher's ports.
vm_listen_on_env_ports

# A first start with the loopback launcher lays out the interpreter and the environment; the
# variants share that data folder (it lies beside the exe, whatever the exe is called).
for app in small large; do
    install=$bench/drive/$app
    mkdir -p "$install/.kestrune/vellumorph/uv"
    cp "$build/bin/uv.exe" "$install/.kestrune/vellumorph/uv/uv.exe"
    cp "$build/bin/vellumorph-env.exe" "$install/vellumorph.exe"
    (cd "$install" && "$build/wine-run" "Y:\\$app\\vellumorph.exe" >/dev/null 2>&1) || { echo "first start of $app failed"; exit 1; }
    for variant in "${variants[@]}"; do
        name=${variant%%|*}
        [ -f "$bench/$name/vellumorph.exe" ] && cp "$bench/$name/vellumorph.exe" "$install/vellumorph-$name.exe"
    done
done
kill "$vm_listener"

echo "== Release executable by optimisation ($(nproc) cores, $rounds rounds, medians; goal: at most 614400 bytes)"
for variant in "${variants[@]}"; do
    name=${variant%%|*}
    printf '%-7s %s\n' "$name" "${size[$name]}"
    [ -f "$bench/$name/vellumorph.exe" ] || continue
    for app in small large; do
        data="Y:\\$app\\.kestrune\\vellumorph"
        printf '   %-6s ' "$app"
        # The launcher's own lines go to standard error; only the timing line is shown.
        "$build/wine-run" "$build/bin/bench_warm_start.exe" warm "Y:\\$app\\vellumorph-$name.exe" \
            "$build/bin/bench_start_and_wait.exe" "$data\\python\\cpython-3.13.14-windows-x86_64-none\\pythonw.exe" \
            "$data\\venv\\Scripts\\pythonw.exe" "$rounds" 2>"$bench/warm.err" || { cat "$bench/warm.err"; exit 1; }
    done
done
