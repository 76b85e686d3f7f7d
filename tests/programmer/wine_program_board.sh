#!/usr/bin/env bash
# The Windows build of the board programmer (program_board_console.exe) under
# Wine on a blank simulated Uno (simulated_unos.sh), its line mapped as COM7: the
# Windows comm layer resets, reaches, writes and checks the board, and
# avrdude then reads the firmware back from the chip. Further options go to
# the simulator (--latency 16: an FTDI adapter's latency timer).
# Usage: wine_program_board.sh PROGRAM.EXE BOARD-SIM BOOTLOADER.hex BAUD FIRMWARE.hex PREFIX AVRDUDE [SHIM [SIM-OPTION...]]
set -uo pipefail
exe=$1 sim=$2 boot=$3 baud=$4 firmware=$5 prefix=$(realpath -m "$6") avrdude=${7:-avrdude} shim=${8:-}
sim_options=("${@:9}")
source "$(dirname "$0")/simulated_unos.sh"
"$here/scripts/wine-prefix.sh" "$prefix" >/dev/null 2>&1
start_uno com7 || exit 1
line=$uno_line
output=$(timeout 120 "${uno_client[@]}" "$here/scripts/wine-run.sh" "$prefix" "$exe" COM7 2>&1)
status=$?
output=${output//$'\r'/}  # a Windows console ends lines with CR LF
echo "$output"
last=$(printf '%s\n' "$output" | tail -n 1)
if [[ $status -ne 0 || "$last" != "The board on COM7 is programmed: "*" Press RUN." ]]; then
  echo "FAILED: status $status"
  exit 1
fi
verify_uno "$line"
