#!/usr/bin/env bash
# Builds and runs every test: a normal build, short fuzzing runs, then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build under Wine, the Debian package built and checked
# (scripts/package-check.sh), and every download built a second time and
# compared to the byte (scripts/reproducible-check.sh).
#
# Most of the suites' time is real time on a simulated chip or a board's
# ticks, with the processors idle: while one suite runs, the next one's build
# goes on beside it at the lowest priority, so the tests get a processor the
# moment they want one. The default suite has the ASan and Windows builds
# beside it; the ASan and Windows suites have the fuzzing, the package check
# and the second build of every download.
#
# The tests get a home of their own (build-home/home: HOME, the XDG folders);
# at the end the real home must be as it was and the tests' own may hold only
# caches. Each stage's output and time are in build-home/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/deps.sh windows
jobs=$(nproc)
real_home=${HOME:-}
state=$PWD/build-home
logs=$state/logs

# -- The tests' own home (scripts/test-home.sh), for everything from here on. --
rm -rf "$state"
mkdir -p "$logs"
scripts/test-home.sh make "$state"
home=$state/home
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime

# -- Stages: each one timed; one beside the foreground runs niced, into its log. --
failures=()
stage() {
  local name=$1 start status=0
  shift
  start=$(date +%s)
  echo "== $name =="
  "$@" || status=$?
  printf '%-26s %5d s%s\n' "$name" $(($(date +%s) - start)) "$( ((status == 0)) || echo "  FAILED ($status)")" \
    >>"$logs/times"
  ((status == 0)) || failures+=("$name")
  return "$status"
}
# Runs stages one after another in the background at the lowest priority,
# each into its log; await waits for them.
lane=
beside() {
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    for step in "$@"; do
      stage "$step" "step_$step" >"$logs/$step.log" 2>&1 || exit 1
    done
  ) &
  lane=$!
}
await() {
  local status=0 failed
  wait "$lane" || status=$?
  ((status == 0)) && return 0
  failed=$(sed -n 's/^\([a-z_]*\) .*FAILED.*/\1/p' "$logs/times" | tail -n 1)
  echo "!! ${failed:-a stage beside} failed; the end of build-home/logs/$failed.log:"
  tail -n 60 "$logs/$failed.log"
  failures+=("${failed:-beside}")
}
failed() { [[ " ${failures[*]} " == *" $1 "* ]]; }

build_suite() {
  cmake --preset "$1" >/dev/null &&
  cmake --build --preset "$1" -j"$jobs"
}
step_asan_build() { build_suite asan; }
# It reads the Linux build's chip and firmware, so comes after default_build.
step_windows_build() { scripts/windows.sh --no-tests; }
step_fuzzing() { scripts/fuzz.sh short; }
step_package_check() { scripts/package-check.sh; }
# After the package check and the Windows build, which made its first copies.
step_reproducible() { scripts/reproducible-check.sh --built; }

stage default_build build_suite default
beside asan_build windows_build
stage default_tests ctest --preset default -j"$jobs" || true
await
beside fuzzing package_check reproducible
failed asan_build || stage asan_tests ctest --preset asan -j"$jobs" || true
failed windows_build || stage windows_tests scripts/windows.sh --tests-only || true
await
# What the stages beside said in the end.
for step in fuzzing package_check reproducible; do
  grep -E '^(== [a-z_]+: [0-9]+s|stat::number_of_executed_units|same |DIFFERENT |package check passed|reproducible check)' \
    "$logs/$step.log" 2>/dev/null || true
done

# -- Nothing of the tests outside their folders. --
echo "== the home folder =="
HOME=$real_home scripts/test-home.sh check "$state" || failures+=(home_folder)

echo "== times =="
cat "$logs/times"
if ((${#failures[@]} > 0)); then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "all tests passed"
