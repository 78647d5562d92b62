# Sourced: the Wine environment of the Windows build (build/win/wineprefix).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="$root/build/win/wineprefix"
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"

# Creates the prefix on first use and keeps one wineserver alive for the whole run.
wine_start() {
  mkdir -p "$WINEPREFIX"
  # Persistent from the start; exit code 2 means a server of this prefix already runs.
  wineserver -p || [ $? = 2 ]
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
  fi
  # Start the prefix's services here, detached from any output: started by the first test
  # instead, they would keep that test's output pipe open and ctest would wait until the timeout.
  wineboot >/dev/null 2>&1 || true
}

wine_stop() {
  wineserver -k 2>/dev/null || true
}
