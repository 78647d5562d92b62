#!/bin/bash
# Makes what is shipped, from the shipping builds (build/ship32, build/ship64: scripts/build.sh),
# into build/dist:
#   ovanantimal-VERSION-setup-x86.exe, ovanantimal-VERSION-setup-x64.exe   the installers (NSIS)
#   ovanantimal-VERSION-portable-x86.zip, ovanantimal-VERSION-portable-x64.zip
# VERSION is the product's, kept in the top CMakeLists.txt; each shipping build must be of it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="$root/build/dist"

version="$(sed -n 's/^project(ovanantimal VERSION \([0-9][0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
if [ -z "$version" ]; then
  echo "package.sh: no version in $root/CMakeLists.txt" >&2
  exit 2
fi
for tool in makensis zip; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: $tool is missing (bash scripts/setup.sh installs it)" >&2
    exit 2
  fi
done
copyright="$(sed -n 's/^set(OVA_COPYRIGHT "\(.*\)")$/\1/p' "$root/CMakeLists.txt")"

rm -rf "$dist"
mkdir -p "$dist"

# The version= line of a database signature file; 0 without one.
signature_version() {
  local v=""
  if [ -f "$1" ]; then
    v="$(tr -d '\r' <"$1" | sed -n 's/^version=\([0-9][0-9]*\)$/\1/p' | head -n 1)"
  fi
  echo "${v:-0}"
}

package() {  # <width name: x86|x64> <shipping build folder>
  local arch="$1" build="$root/build/$2"
  local bin="$build/bin"
  local built
  built="$(sed -n 's/^#define OVA_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/base/version.h" 2>/dev/null || true)"
  if [ "$built" != "$version" ]; then
    echo "package.sh: build/$2 is of version '${built:-none}', not $version: run scripts/build.sh" >&2
    exit 2
  fi
  local file
  for file in ovanantimal.exe ovanscan.exe sumprobe.exe HVX.EVD; do
    if [ ! -f "$bin/$file" ]; then
      echo "package.sh: $bin/$file is missing: run scripts/build.sh" >&2
      exit 2
    fi
  done

  local signed=()
  [ -f "$bin/HVX.EVD.sig" ] && signed=(-DDB_SIG)
  makensis -V2 -NOCD -DVERSION="$version" -DARCH="$arch" -DBIN="$bin" -DICON="$root/res/ovanantimal.ico" \
           -DCOPYRIGHT="$copyright" -DDB_VERSION="$(signature_version "$bin/HVX.EVD.sig")" "${signed[@]}" \
           -DOUTFILE="$dist/ovanantimal-$version-setup-$arch.exe" "$root/installer/ovanantimal.nsi"

  # The portable zip: the programs, the database and the user guide (CR LF, for Notepad).
  local stage="$dist/.portable-$arch"
  mkdir -p "$stage"
  cp "$bin/ovanantimal.exe" "$bin/ovanscan.exe" "$bin/sumprobe.exe" "$bin/HVX.EVD" "$stage/"
  [ -f "$bin/HVX.EVD.sig" ] && cp "$bin/HVX.EVD.sig" "$stage/"
  sed -e "s/@VERSION@/$version/g" -e "s/@WIDTH@/$arch/g" -e 's/$/\r/' "$root/installer/UserGuide.txt" >"$stage/UserGuide.txt"
  (cd "$stage" && zip -q -X "$dist/ovanantimal-$version-portable-$arch.zip" ovanantimal.exe ovanscan.exe sumprobe.exe HVX.EVD* UserGuide.txt)
  rm -rf "$stage"
}

package x86 ship32
package x64 ship64
echo "package.sh: made in build/dist:"
(cd "$dist" && for f in ovanantimal-*; do printf '  %-42s %9s bytes\n' "$f" "$(stat -c %s "$f")"; done)
