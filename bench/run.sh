#!/bin/bash
# Builds the Windows build and runs one benchmark under Wine: bench/run.sh crc | database | startup | walk | quarantine | scan | console | guard | update
# The width is the one this machine can run (32-bit where it can, else 64-bit); OVA_WIDTH=win64
# or win32 chooses. Client and wineserver are pinned to one CPU, which keeps the figures steady,
# except for the database benchmark, whose load runs on two threads: it gets every CPU and
# measures one CPU's figures itself. OVA_BENCH_CPUS lists the CPUs instead (taskset -c).
# Without a display (the start-up benchmark shows windows) the run gets a virtual one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:?usage: bench/run.sh crc|database|startup|walk|quarantine|scan|console|guard|update}"
source "$root/scripts/widths.sh"
if [ -z "${OVA_WIDTH:-}" ]; then
  if ova_can_run_32bit; then OVA_WIDTH=win32; else OVA_WIDTH=win64; fi
fi
OVA_WIDTHS="$OVA_WIDTH" bash "$root/scripts/build.sh"
echo "bench: $name ($OVA_WIDTH)"
cpus="${OVA_BENCH_CPUS:-0}"
if [ "$name" = database ] && [ -z "${OVA_BENCH_CPUS:-}" ]; then cpus="0-$(($(nproc) - 1))"; fi
run=(taskset -c "$cpus" bash -c '
  source "$1/scripts/wine-env.sh" "$3"
  wine_start
  trap wine_stop EXIT
  # The scan benchmark adds the CPU time of this prefix'"'"'s wineserver to its own.
  for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    if tr "\0" "\n" < "$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then export OVA_WINESERVER_PID="${p#/proc/}"; fi
  done
  wine "$1/build/$3/bin/$2_bench.exe"
' _ "$root" "$name" "$OVA_WIDTH")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
else
  "${run[@]}"
fi
