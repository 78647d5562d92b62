#!/bin/bash
# Installs what is missing, builds everything and runs every test: the GUI-free core natively
# under AddressSanitizer and UBSan, a bounded fuzzing run, the import check of the shipped
# programs, then the whole Windows suite under Wine on a virtual display, once for every width
# (32-bit, 64-bit) this machine can execute, and the 64-bit installer in a fresh Wine prefix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
source scripts/widths.sh
# Both widths are always built, whatever this machine can run.
OVA_WIDTHS="win32 win64" bash scripts/build.sh native

echo "=== native core tests (ASan + UBSan)"
ctest --test-dir build/native --output-on-failure

if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzzing"
  bash scripts/fuzz.sh
fi

echo "=== imports of the shipped programs"
python3 scripts/check_imports.py

widths="$(ova_runnable_widths)"
# The Windows suite of one width under Wine, on a display of its own whatever the caller has.
wine_suite() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    source scripts/wine-env.sh "$1"
    wine_start
    trap wine_stop EXIT
    # A failed test runs once more: under load, Wine kills a process that is slow to exit
    # (SIGKILL after ExitProcess, "Killed" after a run that passed). A second failure fails; both
    # runs are in the log.
    ctest --test-dir "build/$1" --output-on-failure --repeat until-pass:2
  ' _ "$1"
}
# The widths' suites and the 64-bit installer's test run side by side: each has its own prefix,
# wineserver and display, and they spend most of their time waiting for windows and timers, not
# computing. Each one's output is shown whole when it ends.
jobs=()
pids=()
for width in $widths; do
  echo "=== Windows tests under Wine ($width): started"
  wine_suite "$width" >"build/wine-tests-$width.log" 2>&1 &
  jobs+=("wine-tests-$width")
  pids+=($!)
  sleep 5  # xvfb-run -a picks a free display by its lock file: the previous one has made its own
done
echo "=== the installer (64-bit), from outside, in a fresh Wine prefix: started"
xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/installer/run.sh >build/installer-test.log 2>&1 &
jobs+=("installer-test")
pids+=($!)
failed=""
for i in "${!jobs[@]}"; do
  if wait "${pids[$i]}"; then result=passed; else result=FAILED; failed="$failed ${jobs[$i]}"; fi
  echo "=== ${jobs[$i]}: $result"
  cat "build/${jobs[$i]}.log"
done
if [ -n "$failed" ]; then
  echo "=== failed:$failed" >&2
  exit 1
fi
echo "=== shipped in build/dist (both installers and zips built; the 64-bit installer tested)"
ls -l build/dist

if ! ova_can_run_32bit; then
  echo "=== NOTE: the 32-bit Windows tests did not run on this machine: $OVA_NO32_REASON." \
       "The 32-bit programs were built and their imports checked; the 64-bit suite ran."
fi
echo "=== all tests passed (Windows suite run for: $widths)"
