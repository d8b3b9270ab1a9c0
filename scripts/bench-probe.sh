#!/usr/bin/env bash
# How long the network probe blocks a start, measured under Wine against loopback
# listeners: both endpoints refusing, both answering, both silently dropping (full accept
# backlog). Goals: under 100 ms, under 100 ms, at most 3.1 s.
# Usage: scripts/bench-probe.sh [runs per case, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
unset http_proxy https_proxy no_proxy all_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY ALL_PROXY KESTRUNE_NET
if [ ! -f build/windows/build.ninja ]; then cmake --preset windows >/dev/null; fi
cmake --build --preset windows --target probe_bench wine_prefix >/dev/null
build/windows/wine-run build/windows/bin/probe_bench.exe "${1:-10}"
