#!/usr/bin/env bash
# Prints the CPU time the program spends over a minute while a 10 MB text sits
# unchanged on the clipboard. Usage: bench/idle-cost.sh <path to tessaloro> [seconds]
set -euo pipefail
binary=$(readlink -f "$1")
seconds=${2:-60}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do display=$(head -n1 "$work/displayfd" 2>/dev/null || true); [ -n "$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

cp "$binary" "$work/tessaloro"
cp "$(dirname "$binary")/Clip.wav" "$work/" 2>/dev/null || true
: >"$work/portable"   # the data stays in this folder
head -c 10000000 /dev/zero | tr '\0' 'a' > "$work/big.txt"
xclip -selection clipboard -i -quiet < "$work/big.txt" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
(cd "$work" && exec ./tessaloro) >/dev/null 2>&1 &
app=$!
pids+=($app)
# Let the first capture of the big text happen before measuring.
sleep 6
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
echo "CPU time over ${seconds} s with a 10 MB clipboard: $(( (after - before) * 1000 / hz )) ms"
