# Sourced with a width: the Wine environment of one Windows build (build/<width>/wineprefix).
#   source scripts/wine-env.sh win64   (or win32; default win64)
# Defines `wine` (the loader of that width, called by its path: Debian's `wine` script would
# pick the 32-bit loader wherever wine32 is installed, even where it can't run), wine_start and
# wine_stop.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OVA_WIDTH="${1:-${OVA_WIDTH:-win64}}"
case "$OVA_WIDTH" in
  win32) OVA_WINE_LOADER=/usr/lib/wine/wine ;;
  win64) OVA_WINE_LOADER=/usr/lib/wine/wine64 ;;
  *) echo "wine-env.sh: unknown width '$OVA_WIDTH' (win32 or win64)" >&2; return 1 ;;
esac
export OVA_WIDTH OVA_WINE_LOADER
export WINEPREFIX="$root/build/$OVA_WIDTH/wineprefix"
export WINEARCH="$OVA_WIDTH"
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
# One server for either width: the 64-bit one where it is installed.
if [ -x /usr/lib/wine/wineserver64 ]; then
  export WINESERVER=/usr/lib/wine/wineserver64
else
  export WINESERVER=/usr/lib/wine/wineserver32
fi
export WINELOADER="$OVA_WINE_LOADER"

wine() { "$OVA_WINE_LOADER" "$@"; }
wineserver() { "$WINESERVER" "$@"; }

# Creates the prefix on first use and keeps one wineserver alive for the whole run.
wine_start() {
  mkdir -p "$WINEPREFIX"
  # Persistent from the start; exit code 2 means a server of this prefix already runs.
  wineserver -p || [ $? = 2 ]
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating $WINEPREFIX"
    wine wineboot.exe -i >/dev/null 2>&1 || true
    # Without a window manager (Xvfb) Wine waits two seconds for it whenever a managed window is
    # hidden: leave the windows unmanaged. The desktop reads this when it starts, so restart.
    wine reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p || [ $? = 2 ]
  fi
  # Start the prefix's services here, detached from any output: started by the first test
  # instead, they would keep that test's output pipe open and ctest would wait until the timeout.
  wine wineboot.exe >/dev/null 2>&1 || true
}

wine_stop() {
  wineserver -k 2>/dev/null || true
}
