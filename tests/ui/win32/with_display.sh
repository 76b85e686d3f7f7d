#!/usr/bin/env bash
# Runs a Windows program that opens windows under Wine on this process's X
# display: the prefix's Wine session is started anew here, since one started
# by an earlier program may have no display or a display that is gone.
# Usage: with_display.sh PREFIX PROGRAM.exe [ARGS...]   (DISPLAY must be set)
set -uo pipefail
prefix=$(realpath -m "$1")
shift
scripts=$(cd "$(dirname "$0")/../../../scripts" && pwd)
source "$scripts/wine-env.sh" "$prefix"
[[ -n "${DISPLAY:-}" ]] || { echo "with_display.sh: DISPLAY is not set" >&2; exit 2; }
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
"$scripts/wine-prefix.sh" "$prefix" || exit 1
wine "$@"
status=$?
wineserver -k >/dev/null 2>&1
exit $status
