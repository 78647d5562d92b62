#!/bin/bash
# Installs what is missing, builds, and starts the scanner under Wine. Without a display it
# runs on a virtual one and saves a screenshot (path printed at the end).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh

program="${OVA_PROGRAM:-ovanantimal.exe}"
if [ ! -f "build/win/bin/$program" ]; then program=sumprobe.exe; fi
exe="build/win/bin/$program"

if [ -n "${DISPLAY:-}" ]; then
  source scripts/wine-env.sh
  wine_start
  wine "$exe"
  exit 0
fi

shot="$root/build/screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  source scripts/wine-env.sh
  wine_start
  # A virtual desktop gives the windows their title bars and a notification area.
  wine explorer /desktop=ovanantimal,1024x768 "$1" &
  # Start-up of the scanner alone (splash, database, memory scan, fade) takes about seven seconds.
  sleep "${OVA_SHOT_DELAY:-15}"
  import -window root "$2"
  wine_stop
' _ "$exe" "$shot"
echo "screenshot of $program saved to $shot"
