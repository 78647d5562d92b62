#!/bin/bash
# Builds the Windows build and runs one benchmark under Wine: bench/run.sh crc | database | startup
# Client and wineserver are pinned to one CPU, which keeps the figures steady. Without a display
# (the start-up benchmark shows windows) the run gets a virtual one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:?usage: bench/run.sh crc|database|startup}"
bash "$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"
run=(taskset -c 0 bash -c '
  source "$1/scripts/wine-env.sh"
  wine_start
  trap wine_stop EXIT
  wine "$1/build/win/bin/$2_bench.exe"
' _ "$root" "$name")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
else
  "${run[@]}"
fi
