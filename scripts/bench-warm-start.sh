#!/usr/bin/env bash
# Benchmarks of the warm start, reported side by side in one run (not a test; nothing here
# passes or fails):
#   1. warm starts of the launcher (edition cached, everything installed, sources unchanged)
#      against a minimal program that only starts the same interpreter and waits for it, for
#      apps of 1 file, 200 files (2 MB) and 2,000 files (20 MB), and the 200-file app with a
#      lock (pylock.toml), under Wine. Goals: at most 1.10x at 200 files and 1.25x at 2,000;
#      with a lock as without. With BASELINE_EXE=<an earlier build of the
#      test launcher vellumorph-env.exe> that launcher is timed in the same rounds, in a
#      column of its own, on installations of its own with the same apps (an earlier
#      launcher may keep its files in another format, which the two would then keep
#      rewriting);
#   2. the sources' fingerprint read in full against the same taken from its index, in
#      process under Wine, for the same apps;
#   3. compute_source_hash over 64 MiB of cached files against the bare hash loop over the
#      same bytes in memory (goal: at least 0.9x), under Wine, and the bare loop natively
#      with Google Benchmark, in cycles per byte (the serial multiply bounds it near 4).
# The interpreter is this build's stand-in, which exits at once: the launcher's own cost is
# what is measured. The machine's load is shown before and after: on a shared machine, run
# again when it moved.
# Usage: [ROUNDS=20] [BASELINE_EXE=...] scripts/bench-warm-start.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
rounds=${ROUNDS:-20}
baseline_exe=${BASELINE_EXE:-}
if [ -n "$baseline_exe" ]; then baseline_exe=$(realpath "$baseline_exe"); fi

vm_configure
cmake --build --preset windows --target vellumorph_env_launcher fake_uv bench_start_and_wait bench_warm_start wine_prefix >/dev/null
build=$vm_build
bench=$vm_root/build/bench
rm -rf "$bench"
mkdir -p "$bench"

# Natively, without the sanitizers of the test build.
clang++-19 -std=c++2b -O2 -I "$vm_root/src" tests/bench/hash_loop_bench.cpp -o "$bench/hash_loop_bench" -lbenchmark -lpthread

# A drive of its own (Y:), so that the drive-root uv cache stays in the build tree.
vm_map_drive Y "$bench/drive"

# One installation per app size: launcher (and the baseline launcher beside it), uv, and
# the app's files in a few packages: <name> <files> <total bytes>.
sizes=("1 1 4096" "200 200 2097152" "200lock 200 2097152" "2000 2000 20971520")
for size in "${sizes[@]}"; do
    read -r name files bytes <<<"$size"
    install=$bench/drive/app$name
    python3 - "$install/apps/vellumorph" "$files" "$bytes" <<'PY'
import os, random, sys
app, files, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(files)
block = bytes(random.getrandbits(7) for _ in range(1 << 16)) * 2
os.makedirs(app, exist_ok=True)
head = '[project]\nname = "vellumorph-app"\nversion = "1.0"\n'
each = total // files
with open(os.path.join(app, "pyproject.toml"), "w") as f:
    f.write(head + "#" * max(0, each - len(head) - 1) + "\n")
for i in range(files - 1):
    folder = os.path.join(app, "vellumorph_app", f"pkg{i % 8}", f"sub{i % 3}")
    os.makedirs(folder, exist_ok=True)
    at = (i * 7919) % (1 << 16)
    with open(os.path.join(folder, f"mod{i}.py"), "wb") as f:
        f.write(block[at:at + each])
PY
    if [[ $name == *lock ]]; then
        # A lock of one package, its wheel beside it, that the stand-in uv installs without a
        # network; the app is then built with it as its backend.
        python3 - "$install/apps/vellumorph" <<'PY'
import hashlib, os, sys
app = sys.argv[1]
wheel = "setuptools-70.0.0-py3-none-any.whl"
data = b"a wheel of the benchmark\n"
open(os.path.join(app, wheel), "wb").write(data)
open(os.path.join(app, "pylock.toml"), "w").write(
    'lock-version = "1.0"\ncreated-by = "bench"\n\n[[packages]]\nname = "setuptools"\nversion = "70.0.0"\n'
    f'wheels = [{{ path = "{wheel}", hashes = {{ sha256 = "{hashlib.sha256(data).hexdigest()}" }} }}]\n')
PY
    fi
    cp "$build/bin/vellumorph-env.exe" "$install/vellumorph.exe"
    mkdir -p "$install/.kestrune/vellumorph/uv"
    cp "$build/bin/uv.exe" "$install/.kestrune/vellumorph/uv/uv.exe"
    if [ -n "$baseline_exe" ]; then
        mkdir -p "$install-baseline/.kestrune/vellumorph/uv"
        cp -r "$install/apps" "$install-baseline/apps"
        cp "$baseline_exe" "$install-baseline/vellumorph.exe"
        cp "$build/bin/uv.exe" "$install-baseline/.kestrune/vellumorph/uv/uv.exe"
    fi
done

# 64 MiB of source files for the hash: 64 files of 1 MiB.
python3 - "$bench/drive/hash" <<'PY'
import os, sys
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
block = os.urandom(1 << 20)
for i in range(64):
    open(os.path.join(d, f"f{i:02}.py"), "wb").write(block[i:] + block[:i])
PY

# The stand-in uv's mirrors are alive while something listens on the launcher's ports.
vm_listen_on_env_ports

# First starts: the edition is cached (the probe finds the loopback ports), everything is
# installed, the stamp and the index are written. The index of a start within two seconds
# of the files' last change cannot vouch for them, so a second start, later, writes it again.
start_all() {
    local install
    for size in "${sizes[@]}"; do
        read -r name _ <<<"$size"
        for install in "app$name" ${baseline_exe:+"app$name-baseline"}; do
            (cd "$bench/drive/$install" && "$build/wine-run" "Y:\\$install\\vellumorph.exe" >/dev/null 2>&1) ||
                { echo "start of $install failed"; exit 1; }
        done
    done
}
start_all
kill "$vm_listener"
sleep 2
start_all

label_of() {
    if [ "$1" = 1 ]; then echo "1 file"; else echo "$1 files, $(($2 / 1048576)) MB${3:+, locked}"; fi
}
locked() { [[ $1 == *lock ]] && echo yes || true; }

echo "== Machine: $(nproc) cores; load before: $(uptime | sed 's/.*load average: //')"
echo
echo "== Warm start under Wine: $rounds rounds, every app and program in turn; medians,"
echo "   the ratio to start-and-wait and what the launcher adds to it"
if [ -n "$baseline_exe" ]; then
    echo "| app                 | baseline launcher                | this launcher                    | start-and-wait |"
    echo "|---------------------|------------|--------|-----------|------------|--------|-----------|----------------|"
else
    echo "| app                 | this launcher                    | start-and-wait |"
    echo "|---------------------|------------|--------|-----------|----------------|"
fi
plan=()
for size in "${sizes[@]}"; do
    read -r name files bytes <<<"$size"
    data="Y:\\app$name\\.kestrune\\vellumorph"
    plan+=(--app "$(label_of "$files" "$bytes" "$(locked "$name")")" "$data\\python\\cpython-3.13.14-windows-x86_64-none\\pythonw.exe"
           "$data\\venv\\Scripts\\pythonw.exe")
    [ -z "$baseline_exe" ] || plan+=("Y:\\app$name-baseline\\vellumorph.exe")
    plan+=("Y:\\app$name\\vellumorph.exe")
done
"$build/wine-run" "$build/bin/bench_warm_start.exe" warm "$rounds" "$build/bin/bench_start_and_wait.exe" "${plan[@]}"
echo
echo "== Sources' fingerprint in process under Wine: medians of $rounds; files cached"
echo "| app                 | read in full | from the index | faster |"
echo "|---------------------|--------------|----------------|--------|"
for size in "${sizes[@]}"; do
    read -r name files bytes <<<"$size"
    label=$(label_of "$files" "$bytes" "$(locked "$name")")
    "$build/wine-run" "$build/bin/bench_warm_start.exe" index "$label" "Y:\\app$name\\apps\\vellumorph" "$rounds"
done
echo
echo "== Hash throughput over 64 MiB under Wine, and the bare loop natively"
"$build/wine-run" "$build/bin/bench_warm_start.exe" hash 'Y:\hash' 5
"$bench/hash_loop_bench" --benchmark_min_time=1 2>/dev/null | grep -E "^BareHashLoop|^Benchmark|^---"
echo
echo "== Load after: $(uptime | sed 's/.*load average: //')"
