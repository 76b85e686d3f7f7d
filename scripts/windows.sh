#!/usr/bin/env bash
# Builds Brindel for 64-bit Windows and tests it under Wine:
# build-windows/brindel.exe with its console companion brindel.com, its installer and zip (each with the board
# firmware, built by avr-gcc beside the Windows compiler, LICENSE.txt and
# README.txt) with their SHA256SUMS,
# then every Windows test (the core's, the window's under Xvfb, the installer's).
# Usage: scripts/windows.sh [--no-tests | --packages | --tests-only]
#   --no-tests    build everything, run nothing
#   --packages    build only the program, installer and zip (no tests)
#   --tests-only  run the tests of the build that --no-tests made
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=$(nproc)
build=build-windows
prefix=$PWD/$build/wine
# The last commit's time, for every time stamp the packages carry.
SOURCE_DATE_EPOCH=$(scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH

mode=${1:-}
build_windows() {
  echo "== windows build =="
  if [[ $mode == --packages ]]; then
    cmake --preset windows -DBRINDEL_BUILD_TESTS=OFF >/dev/null
    cmake --build --preset windows -j"$jobs" --target brindel_packages
  else
    # The Linux build's simulated chip and firmware, when there is one (the test
    # command builds it first): the Windows window is then tested against them.
    board=()
    firmware_elf=$(sed -n 's/^BRINDEL_FIRMWARE_ELF:INTERNAL=//p' build/CMakeCache.txt 2>/dev/null || true)
    if [[ -x build/brindel-board-sim && -f "$firmware_elf" ]]; then
      board=(-DBRINDEL_BOARD_SIM="$PWD/build/brindel-board-sim" -DBRINDEL_BOARD_FIRMWARE="$firmware_elf")
      # And the bootloaders the Linux build found, to test against the chip as an Uno.
      bootloaders=$(sed -n 's/^BRINDEL_\(OPTIBOOT\|OLD_BOOTLOADER\)_HEX:FILEPATH=\(.*\.hex\)$/\2/p' build/CMakeCache.txt | paste -sd';')
      board+=(-DBRINDEL_BOARD_BOOTLOADERS="$bootloaders")
    fi
    cmake --preset windows -DBRINDEL_BUILD_TESTS=ON "${board[@]}" >/dev/null
    # Also builds the installer and the zip (ui/win32/packaging.cmake).
    cmake --build --preset windows -j"$jobs"
  fi
  # The sums a user checks the downloads against (README, "Checking a download").
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  (cd "$build" && sha256sum "brindel-$version-setup.exe" "brindel-$version-win64.zip" >SHA256SUMS)
  # The zip holds the program and its console companion, the firmware, the
  # licence and the README, and nothing else.
  members=$(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
    "$build/brindel-$version-win64.zip")
  [[ $members == "LICENSE.txt README.txt brindel-board.hex brindel.com brindel.exe" ]] ||
    { echo "windows.sh: the zip holds: $members" >&2; exit 1; }
}
if [[ $mode == --tests-only ]]; then
  [[ -f $build/CTestTestfile.cmake ]] ||
    { echo "windows.sh: no tests built in $build (scripts/windows.sh --no-tests builds them)" >&2; exit 1; }
else
  build_windows
fi
[[ $mode == --no-tests || $mode == --packages ]] && exit 0

echo "== windows tests (Wine) =="
# The prefix is made (or found) before ctest, with its output discarded.
scripts/wine-prefix.sh "$prefix"
# Every test's Wine gets the same environment, whatever starts it.
source scripts/wine-env.sh "$prefix"
status=0
ctest --preset windows -j"$jobs" || status=$?
# No Wine session outlives the run.
wineserver -k >/dev/null 2>&1 || true
exit "$status"
