#!/bin/bash
# Installs what is missing, builds everything and runs every test: the GUI-free core natively
# under AddressSanitizer and UBSan, then the whole Windows build under Wine on a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh native

echo "=== native core tests (ASan + UBSan)"
ctest --test-dir build/native --output-on-failure

if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzzing"
  bash scripts/fuzz.sh
fi

echo "=== Windows tests under Wine"
# A display of its own for the GUI tests, whatever the caller has.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  source scripts/wine-env.sh
  wine_start
  trap wine_stop EXIT
  ctest --test-dir build/win --output-on-failure
'
echo "=== all tests passed"
