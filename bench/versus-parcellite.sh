#!/usr/bin/env bash
# Tessaloro and parcellite side by side in one run of bench/perf.py: CPU per
# captured 1 KB and 1 MB text, idle CPU with 10 MB on the clipboard, memory
# after start and after a 10 MB text, bytes written per 1 MB text, and the
# ratio of each to parcellite's. Installs what it needs that is missing and
# builds the program first. Extra arguments go to perf.py (--quick for a
# short run, --no-capture-sound, --smaps FILE).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/deps.sh
tessaloro_install_deps --bench

build=${TESSALORO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessaloro tessaloro-sound
exec python3 bench/perf.py --versus "$@" "$build/tessaloro/tessaloro"
