#!/bin/bash
# Installs what is missing, builds, and starts the scanner under Wine: the 32-bit program where
# this machine can execute it, the 64-bit one otherwise. Without a display it runs on a virtual
# one and saves a screenshot (path printed at the end).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
source scripts/widths.sh
if ova_can_run_32bit; then
  width=win32
else
  width=win64
  echo "run: starting the 64-bit program: $OVA_NO32_REASON"
fi
OVA_WIDTHS="$width" bash scripts/build.sh

program="${OVA_PROGRAM:-ovanantimal.exe}"
exe="build/$width/bin/$program"

if [ -n "${DISPLAY:-}" ]; then
  source scripts/wine-env.sh "$width"
  wine_start
  wine "$exe"
  exit 0
fi

shot="$root/build/screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  source scripts/wine-env.sh "$3"
  wine_start
  # A virtual desktop gives the windows their title bars and a notification area.
  wine explorer.exe /desktop=ovanantimal,1024x768 "$1" &
  # Start-up of the scanner alone (splash, database, memory scan, fade) takes about seven seconds.
  sleep "${OVA_SHOT_DELAY:-15}"
  import -window root "$2"
  wine_stop
' _ "$exe" "$shot" "$width"
echo "screenshot of $program ($width) saved to $shot"
