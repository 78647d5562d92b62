# Sourced: the Wine environment of the Windows build (build/win/wineprefix).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="$root/build/win/wineprefix"
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"

# Creates the prefix on first use and keeps one wineserver alive for the whole run.
wine_start() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p
  # Starts the prefix's services now, with their output away from the test runner's pipes (services
  # started by the first test would hold ctest's output open until its timeout). The same call
  # leaves windows unmanaged: without a window manager (Xvfb), hiding a window that Wine leaves to
  # the window manager waits two seconds for it.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
}

wine_stop() {
  wineserver -k 2>/dev/null || true
}
