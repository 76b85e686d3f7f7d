#!/usr/bin/env bash
# Builds and runs every test: a normal build, short fuzzing runs, then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build under Wine, the Debian package built and checked
# (scripts/package-check.sh), and every download built a second time and
# compared to the byte (scripts/reproducible-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

run_suite() {
  echo "== $1 build =="
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs"
  echo "== $1 tests =="
  ctest --preset "$1" -j"$jobs"
}

run_suite default
echo "== fuzzing (short) =="
scripts/fuzz.sh short
run_suite asan
echo "== windows (cross-built, under Wine) =="
scripts/windows.sh
echo "== Debian package =="
scripts/package-check.sh
# Last: it builds a second copy of what the steps above built and compares.
echo "== reproducible builds =="
scripts/reproducible-check.sh
