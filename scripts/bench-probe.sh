#!/usr/bin/env bash
# How long the network probe blocks a start, measured under Wine against loopback
# listeners: both endpoints refusing, both answering, both silently dropping (full accept
# backlog). Goals: under 100 ms, under 100 ms, at most 3.1 s.
# Usage: scripts/bench-probe.sh [runs per case, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
vm_configure
cmake --build --preset windows --target probe_bench wine_prefix >/dev/null
"$vm_build/wine-run" "$vm_build/bin/probe_bench.exe" "${1:-10}"
