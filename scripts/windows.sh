#!/usr/bin/env bash
# Builds Brindel for 64-bit Windows and tests it under Wine:
# build-windows/brindel.exe, its installer and zip, then every Windows test
# (the core's, the window's under Xvfb, the installer's).
# Usage: scripts/windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=$(nproc)
prefix=$PWD/build-windows/wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

echo "== windows build =="
cmake --preset windows >/dev/null
# Also builds the installer and the zip (ui/win32/packaging.cmake).
cmake --build --preset windows -j"$jobs"
# Packaging steps that live outside the build, when there are any.
if [[ -x scripts/windows-package.sh ]]; then
  scripts/windows-package.sh
fi
[[ "${1:-}" == "--no-tests" ]] && exit 0

echo "== windows tests (Wine) =="
# The prefix is made (or found) before ctest, with its output discarded.
scripts/wine-prefix.sh "$prefix"
status=0
ctest --preset windows -j"$jobs" || status=$?
# No Wine session outlives the run.
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
exit "$status"
