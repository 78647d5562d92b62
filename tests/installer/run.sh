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

# Both widths are built: each installer of its width, each zip with the programs, the database and
# the user guide (this machine may not run the 32-bit ones).
for arch in x86 x64; do
  case "$arch" in x86) machine=0x14c ;; x64) machine=0x8664 ;; esac
  setup="$root/build/dist/ovanantimal-$version-setup-$arch.exe"
  # The machine field of the PE header.
  built="$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(4096); o = struct.unpack_from("<I", d, 0x3c)[0]; print(hex(struct.unpack_from("<H", d, o + 4)[0]))' "$setup")"
  if [ "$built" != "$machine" ]; then
    echo "installer test: $setup is for machine $built, not $machine" >&2
    exit 1
  fi
  listed="$(unzip -Z1 "$root/build/dist/ovanantimal-$version-portable-$arch.zip" | grep -v '^HVX.EVD.sig$' | sort | tr '\n' ' ')"
  if [ "$listed" != "HVX.EVD UserGuide.txt ovanantimal.exe ovanscan.exe sumprobe.exe " ]; then
    echo "installer test: the $arch zip holds: $listed" >&2
    exit 1
  fi
done

rm -rf "$root/build/installer-test"
# The same programs in an installer of a signed database of version 100, as scripts/package.sh
# makes one (the installer copies the signature file and reads only its version): how an
# installed database gives way to it by version.
signed="$root/build/installer-test/signed"
mkdir -p "$signed/bin"
unzip -q "$root/build/dist/ovanantimal-$version-portable-x64.zip" ovanantimal.exe ovanscan.exe sumprobe.exe HVX.EVD -d "$signed/bin"
printf 'version=100\r\n' >"$signed/bin/HVX.EVD.sig"
makensis -V2 -NOCD -DVERSION="$version" -DARCH=x64 -DBIN="$signed/bin" -DICON="$root/res/ovanantimal.ico" \
         -DCOPYRIGHT="$(sed -n 's/^set(OVA_COPYRIGHT "\(.*\)")$/\1/p' CMakeLists.txt)" -DDB_VERSION=100 -DDB_SIG \
         -DOUTFILE="$signed/ovanantimal-$version-setup-x64.exe" installer/ovanantimal.nsi

source scripts/wine-env.sh win64
export WINEPREFIX="$root/build/installer-test/wineprefix"
# No menu entries of the Linux desktop for the installer's shortcuts.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
wine_start
trap wine_stop EXIT
# Wine's drive Z: is the Unix root.
export OVA_INSTALLER="Z:${installer//\//\\}"
signed_installer="$signed/ovanantimal-$version-setup-x64.exe"
export OVA_SIGNED_INSTALLER="Z:${signed_installer//\//\\}"
# Standard error goes to a file the tests read (Wine's trace of an installation that a test asks
# for); it is shown when they fail.
errors="$root/build/installer-test/stderr.txt"
export OVA_STDERR_FILE="Z:${errors//\//\\}"
status=0
wine "$test_exe" --gtest_color=no 2>"$errors" || status=$?
if [ "$status" != 0 ]; then
  echo "installer test: its standard error:" >&2
  cat "$errors" >&2
fi
exit "$status"
