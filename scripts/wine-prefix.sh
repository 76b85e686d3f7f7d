#!/usr/bin/env bash
# Makes a Wine prefix ready for Brindel's Windows tests and starts its Wine
# session, once; safe to call from many tests at a time.
# Usage: scripts/wine-prefix.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
mkdir -p "$(dirname "$prefix")"
source "$(dirname "$0")/wine-env.sh" "$prefix"

exec 9>"$prefix.lock"
flock 9

if [[ ! -f "$prefix/.brindel-ready" ]]; then
  rm -rf "$prefix"
  # All output discarded: Wine's background programs inherit it and would
  # hold the caller's pipes open.
  WINEDLLOVERRIDES=$wine_overrides_no_menus wineboot -i </dev/null >/dev/null 2>&1 9>&-
  reg_add() { wine reg add "$@" /f </dev/null >/dev/null 2>&1 9>&-; }
  # Debian's Wine finds its own fonts only here; without them dialogs get
  # the wrong base units.
  reg_add 'HKCU\Software\Wine\Fonts' /v Path /t REG_SZ /d 'Z:\usr\share\wine\fonts'
  # No window manager here: Wine manages its own windows.
  reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  # A crashing program ends instead of waiting for someone to close a box.
  reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  wineserver -w </dev/null >/dev/null 2>&1 9>&-
  touch "$prefix/.brindel-ready"
fi

# Start the session with its output discarded, for the same reason, and keep
# it a minute past its last program so test after test finds it ready.
session_running() {
  # The prefix's server works in a folder named after the prefix's device and inode.
  local ids folder pid
  ids=$(stat -c '%d %i' "$prefix")
  folder=$(printf 'server-%x-%x' ${ids})
  for pid in $(pgrep -u "$(id -u)" wineserver); do
    [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$folder" ]] && return 0
  done
  return 1
}
if ! session_running; then
  wineserver -p60 </dev/null >/dev/null 2>&1 9>&-
  wineboot </dev/null >/dev/null 2>&1 9>&-
fi
