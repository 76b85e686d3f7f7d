#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, creating the prefix
# first when it is missing. Usage: scripts/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift
"$(dirname "$0")/wine-prefix.sh" "$prefix"
# Wine names Unix files in the locale's character set: a UTF-8 one, whatever
# the caller's is, so that Windows names in any alphabet have Unix names.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
exec wine "$@"
