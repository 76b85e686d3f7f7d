#!/usr/bin/env bash
# The README's shell loop that prepares a lab's boards on Linux, as written
# but for its ports: two blank simulated Unos (simulated_unos.sh, without Wine),
# with a path that is no port between them. brindel --program-board prints
# each board's progress and result in turn; the loop goes on past the
# failure and ends with status 1 for it; avrdude reads the firmware back
# from both boards.
# Usage: shell_loop.sh BRINDEL BOARD-SIM BOOTLOADER.hex BAUD FIRMWARE.hex AVRDUDE SHIM
set -uo pipefail
program=$1 sim=$2 boot=$3 baud=$4 firmware=$5 avrdude=$6 shim=$7
prefix=""
sim_options=()
source "$(dirname "$0")/simulated_unos.sh"
start_uno first || exit 1
first=$uno_line
start_uno second || exit 1
second=$uno_line
missing=$work/no-such-port

readme_loop=$(readme_block sh --program-board)
[[ $readme_loop == *"for port in ttyACM0 ttyACM1 ttyUSB0; do"* && $readme_loop == *"brindel --program-board"* ]] \
  || fail "the README's shell loop has no 'for port in ttyACM0 ttyACM1 ttyUSB0' or no brindel --program-board: $readme_loop"
loop=${readme_loop/ttyACM0 ttyACM1 ttyUSB0/$first $missing $second}
# "brindel" is this build's program, found on the PATH as an installed one is.
mkdir "$work/bin"
ln -s "$(realpath "$program")" "$work/bin/brindel"
output=$(cd "$work" && timeout 300 "${uno_client[@]}" PATH="$work/bin:$PATH" QT_QPA_PLATFORM=offscreen bash -c "$loop" 2>&1)
status=$?
echo "$output"
[[ $status == 1 ]] || fail "the loop ended with status $status, not 1 (the missing port failed)"
results=$(printf '%s\n' "$output" | grep -E '^(The board on|Cannot program)')
expected_first="The board on $first is programmed: "
[[ $(printf '%s\n' "$results" | sed -n 1p) == "$expected_first"*" Press RUN." ]] || fail "the first result: $results"
[[ $(printf '%s\n' "$results" | sed -n 2p) == "Cannot program the board: "*"$missing"* ]] || fail "the second result: $results"
[[ $(printf '%s\n' "$results" | sed -n 3p) == "The board on $second is programmed: "*" Press RUN." ]] \
  || fail "the third result: $results"
[[ $(printf '%s\n' "$results" | wc -l) == 3 ]] || fail "not three results: $results"
verify_uno "$first" || exit 1
verify_uno "$second" || exit 1
echo "PASS: the README's loop programmed both boards one after the other and went on past the missing port"
