#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, creating the prefix
# first when it is missing. Usage: scripts/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift
"$(dirname "$0")/wine-prefix.sh" "$prefix"
source "$(dirname "$0")/wine-env.sh" "$prefix"
exec wine "$@"
