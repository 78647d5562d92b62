#!/bin/bash
# The 64-bit installer of build/dist (scripts/package.sh) under Wine, from outside, in a fresh
# prefix (build/installer-test/wineprefix): tests/installer/installer_test.cpp, built in
# build/win64. Needs a display (scripts/test.sh gives it a virtual one).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

version="$(sed -n 's/^project(ovanantimal VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
installer="$root/build/dist/ovanantimal-$version-setup-x64.exe"
test_exe="$root/build/win64/bin/installer_test.exe"
for file in "$installer" "$test_exe"; do
  if [ ! -f "$file" ]; then
    echo "installer test: $file is missing (scripts/build.sh makes it)" >&2
    exit 2
  fi
done

source scripts/wine-env.sh win64
export WINEPREFIX="$root/build/installer-test/wineprefix"
# No menu entries of the Linux desktop for the installer's shortcuts.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
rm -rf "$root/build/installer-test"
wine_start
trap wine_stop EXIT
# Wine's drive Z: is the Unix root.
export OVA_INSTALLER="Z:${installer//\//\\}"
wine "$test_exe" --gtest_color=no
