#!/usr/bin/env bash
# The Windows build of the board programmer (program_board_console.exe) under
# Wine on a blank simulated Uno (a Linux build's brindel-board-sim with
# Arduino's bootloader), its line mapped as COM7: the Windows comm layer
# resets, reaches, writes and checks the board, and avrdude then reads the
# firmware back from the chip. With the modem-line shim (the Linux build's
# libbrindel_modem_lines.so) preloaded into Wine and avrdude, their DTR
# pulses reset the chip as on a board; further options go to the simulator
# (--latency 16: an FTDI adapter's latency timer).
# Usage: wine_program_board.sh PROGRAM.EXE BOARD-SIM BOOTLOADER.hex BAUD FIRMWARE.hex PREFIX AVRDUDE [SHIM [SIM-OPTION...]]
set -uo pipefail
exe=$1 sim=$2 boot=$3 baud=$4 firmware=$5 prefix=$(realpath -m "$6") avrdude=${7:-avrdude} shim=${8:-}
sim_options=("${@:9}")
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
client=(env)
if [[ -n "$shim" ]]; then
  # The simulator serves its line's modem lines in the work folder; the
  # clients reach them there.
  sim_options+=(--modem-lines "$work")
  client+=("LD_PRELOAD=$shim${LD_PRELOAD:+:$LD_PRELOAD}" "BRINDEL_MODEM_LINES=$work"
           "ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
fi
"$sim" --bootloader "$boot" "${sim_options[@]}" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  rm -f "$prefix/dosdevices/com7"
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
  line=$(head -n 1 "$work/sim.out")
  [[ -n "$line" ]] && break
  sleep 0.1
done
[[ -n "$line" ]] || { echo "the simulated Uno gave no line"; cat "$work/sim.err"; exit 1; }
"$here/scripts/wine-prefix.sh" "$prefix" >/dev/null 2>&1
ln -sfn "$line" "$prefix/dosdevices/com7"
output=$(timeout 120 "${client[@]}" "$here/scripts/wine-run.sh" "$prefix" "$exe" COM7 2>&1)
status=$?
output=${output//$'\r'/}  # a Windows console ends lines with CR LF
echo "$output"
last=$(printf '%s\n' "$output" | tail -n 1)
if [[ $status -ne 0 || "$last" != "The board on COM7 is programmed: "*" Press RUN." ]]; then
  echo "FAILED: status $status"
  exit 1
fi
# avrdude's own start may fall out of step with a slowly simulated bootloader:
# only that is tried again, never a read-back that differs.
for _ in 1 2 3; do
  verify=$("${client[@]}" "$avrdude" -p atmega328p -c arduino -P "$line" -b "$baud" -D -U "flash:v:$firmware:i" 2>&1)
  verified=$?
  [[ "$verify" == *"initialization failed"* ]] || break
done
if [[ $verified -ne 0 || "$verify" != *"bytes of flash verified"* ]]; then
  echo "$verify"
  echo "FAILED: avrdude did not read the firmware back"
  exit 1
fi
echo "avrdude read the firmware back"
