#!/bin/bash
# Configures and builds:
#   build/win32, build/win64   every program, test and benchmark (posix thread model), for Wine;
#   build/ship32, build/ship64 the programs as shipped (win32 thread model, nothing else);
#   build/dist                 the installers and portable zips made of them (scripts/package.sh);
#   build/native               with "native": the GUI-free core and its tests, with sanitizers.
# OVA_WIDTHS limits the test builds (e.g. OVA_WIDTHS=win64); the shipped ones are always built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

configure_and_build() {  # <build dir> <toolchain> <thread model> [cmake options...]
  local dir="$1" toolchain="$2" threads="$3"
  shift 3
  cmake -S "$root" -B "$root/build/$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
        -DOVA_MINGW_THREADS="$threads" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$root/build/$dir" -j"$jobs"
}

for width in ${OVA_WIDTHS:-win32 win64}; do
  case "$width" in
    win32) configure_and_build win32 mingw-i686.cmake posix ;;
    win64) configure_and_build win64 mingw-x86_64.cmake posix ;;
    *) echo "build.sh: unknown width '$width'" >&2; exit 2 ;;
  esac
done
configure_and_build ship32 mingw-i686.cmake win32 -DOVA_PROGRAMS_ONLY=ON
configure_and_build ship64 mingw-x86_64.cmake win32 -DOVA_PROGRAMS_ONLY=ON
bash "$root/scripts/package.sh"

if [ "${1:-}" = native ]; then
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$root/build/native" -j"$jobs"
fi
