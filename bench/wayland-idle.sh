#!/usr/bin/env bash
# Prints the program's idle CPU with a 10 MB text on the clipboard in the
# Wayland sessions the tests start (see tests/e2e/WaylandSession.h).
# Usage: bench/wayland-idle.sh [build folder] [sway-xwayland|sway|kwin ...]
set -euo pipefail
build=$(readlink -f "${1:-build}")
shift || true
compositors=("$@")
((${#compositors[@]})) || compositors=(sway-xwayland sway kwin)
for compositor in "${compositors[@]}"; do
  TESSALORO_IDLE_BENCH=1 TESSALORO_COMPOSITOR=$compositor TESSALORO_BINARY=$build/tessaloro/tessaloro \
    "$build/tests/e2e/e2e_wayland" idleCostWithTenMegabytes 2>&1 | grep -E "idle CPU|SKIP|FAIL" || true
done
