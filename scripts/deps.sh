#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, only those missing.
# Usage: scripts/deps.sh run|test|bench|package|windows
set -euo pipefail

build=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev fonts-liberation fonts-dejavu-core)
# The board firmware, which the program carries (brindel --program-board):
# avr-gcc builds it wherever the program is built, Windows included.
firmware=(gcc-avr avr-libc)
# The Debian package: build it (manual pages; file and dpkg-dev for Depends)
# and check it (col renders the manual pages as text; python3 runs the udev
# rule's check).
packaging=(dpkg-dev file help2man man-db bsdextrautils lintian appstream desktop-file-utils python3)
# The second build that every package must match byte for byte, and what
# names the bytes when it does not (scripts/reproducible-check.sh).
reproducible=(diffoscope-minimal)
# git, to build the same commit again, and for scripts/bench.sh to name the
# commit it measured: a clone may sit on a machine that lacks it.
reproducible+=(git)
case "${1:-run}" in
  run) wanted=("${build[@]}" "${firmware[@]}") ;;
  test) wanted=("${build[@]}" libgtest-dev clang libclang-rt-14-dev "${packaging[@]}" "${reproducible[@]}") ;;
  # The package carries the simulated chip (brindel --simulate), built on libsimavr.
  package) wanted=("${build[@]}" "${firmware[@]}" "${packaging[@]}" libsimavr-dev libelf-dev) ;;
  bench) wanted=("${build[@]}" "${firmware[@]}" git libgtest-dev libbenchmark-dev valgrind xvfb xauth imagemagick gnuplot-nox
                 python3-tk) ;;
  # The Windows cross-build, its installer, and its tests under Wine and Xvfb
  # (lnkinfo reads the installed Start-menu entries).
  windows) wanted=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine nsis
                   xvfb xauth python3 liblnk-utils "${firmware[@]}") ;;
  *) echo "usage: $0 run|test|bench|package|windows" >&2; exit 2 ;;
esac
# The board firmware (avr-gcc) and the simulated chip that runs it (libsimavr),
# built with everything by the test command (run.sh builds only the two programs
# it starts). The chip is also tested as an Uno: with Arduino's bootloaders
# (test input only, never shipped) and programmed by avrdude.
case "${1:-run}" in
  test) wanted+=("${firmware[@]}" libsimavr-dev libelf-dev avrdude arduino-core-avr) ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
