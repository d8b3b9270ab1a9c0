#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test: the pure logic natively
# under ASan+UBSan (plus the fuzz targets for a bounded time), then the Windows build under
# Wine. The last lines are CTest's summary of the Windows run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The host's proxy settings would leak into the tests' processes (one list, with Wine's settings).
VM_WINEPREFIX=$PWD/build/windows/wine/prefix
. cmake/wine-env.sh

start=$(date +%s)
cmake --workflow --preset native
cmake --preset windows
cmake --build --preset windows
echo "Built in $(( $(date +%s) - start )) s"
ctest --preset windows
