#!/usr/bin/env bash
# Benchmarks of the warm start, reported side by side in one run (not a test; nothing here
# passes or fails):
#   1. a warm start of the launcher (app of 200 files, 2 MB) against a minimal program that
#      only starts the same interpreter and waits for it (goal: at most 1.10x), under Wine;
#   2. compute_source_hash over 64 MiB of cached files against the bare hash loop over the
#      same bytes in memory (goal: at least 0.9x), under Wine;
#   3. the bare loop natively with Google Benchmark, in cycles per byte (the serial
#      multiply bounds it near 4).
# The interpreter is this build's stand-in, which exits at once: the launcher's own cost is
# what is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
rounds=${ROUNDS:-20}

vm_configure
cmake --build --preset windows --target vellumorph_env_launcher fake_uv bench_start_and_wait bench_warm_start wine_prefix >/dev/null
build=$vm_build
bench=$vm_root/build/bench
rm -rf "$bench"

# Natively, without the sanitizers of the test build.
clang++-19 -std=c++2b -O2 -I "$vm_root/src" tests/bench/hash_loop_bench.cpp -o "$bench/hash_loop_bench" -lbenchmark -lpthread

# A drive of its own (Y:), so that the drive-root uv cache stays in the build tree.
vm_map_drive Y "$bench/drive"

# The application: 200 files, 2 MB, in a few packages.
install=$bench/drive/app
app=$install/apps/vellumorph
python3 - "$app" <<'PY'
import os, random, sys
app = sys.argv[1]
random.seed(1)
os.makedirs(app, exist_ok=True)
open(os.path.join(app, "pyproject.toml"), "w").write('[project]\nname = "vellumorph-app"\nversion = "1.0"\n')
for i in range(199):
    folder = os.path.join(app, "vellumorph_app", f"pkg{i % 8}", f"sub{i % 3}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"mod{i}.py"), "wb") as f:
        f.write(bytes(random.getrandbits(7) for _ in range(2 * 1024 * 1024 // 200)))
PY
cp "$build/bin/vellumorph-env.exe" "$install/vellumorph.exe"
mkdir -p "$install/.kestrune/vellumorph/uv"
cp "$build/bin/uv.exe" "$install/.kestrune/vellumorph/uv/uv.exe"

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
python3 - "$VM_ENV_PORT" <<'PY' &
import selectors, socket, sys
selector = selectors.DefaultSelector()
first = int(sys.argv[1])
for port in range(first, first + 5):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(64)
    selector.register(s, selectors.EVENT_READ)
while True:
    for key, _ in selector.select():
        connection, _ = key.fileobj.accept()
        connection.close()
PY
listener=$!
vm_at_exit "kill $listener 2>/dev/null"
sleep 0.5

export KESTRUNE_NET=cn
(cd "$install" && "$build/wine-run" 'Y:\app\vellumorph.exe' >/dev/null 2>&1) || { echo "first start failed"; exit 1; }
kill "$listener"

data='Y:\app\.kestrune\vellumorph'
pythonw="$data\\python\\cpython-3.13.14-windows-x86_64-none\\pythonw.exe"
echo "== Results ($(nproc) cores, $rounds rounds, medians)"
"$build/wine-run" "$build/bin/bench_warm_start.exe" warm 'Y:\app\vellumorph.exe' "$build/bin/bench_start_and_wait.exe" \
    "$pythonw" "$data\\venv\\Scripts\\pythonw.exe" "$rounds"
"$build/wine-run" "$build/bin/bench_warm_start.exe" hash 'Y:\hash' 5
"$bench/hash_loop_bench" --benchmark_min_time=1 2>/dev/null | grep -E "^BareHashLoop|^Benchmark|^---"
