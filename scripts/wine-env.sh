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
  # The prefix's services start with the first Wine process and keep its stderr open; started
  # by a test, they would hold ctest's output pipe and ctest would wait for them until its
  # timeout. Start them here, with their output going nowhere.
  wine cmd /c exit >/dev/null 2>&1 || true
}

wine_stop() {
  wineserver -k 2>/dev/null || true
}
