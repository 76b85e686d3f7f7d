#!/usr/bin/env bash
# A lab's .bat that prepares its boards, under Wine: the README's, whose for
# loop over COM ports runs "brindel --program-board PORT" for each.
# "brindel" is found as brindel.com (PATHEXT lists .COM before .EXE), the
# console companion, so each run prints its progress and its one-line
# result and hands its exit status to the .bat before the next starts: two
# blank simulated Unos (simulated_unos.sh) on COM7 and COM8 are programmed one
# after the other, and a port with nothing on it (COM6) between them fails
# with status 1, which the .bat reports. There is no display: a window, or
# anything waiting for a click, fails or hangs the test. avrdude then reads
# the firmware back from both boards.
# Usage: wine_bat_loop.sh BRINDEL.COM BOARD-SIM BOOTLOADER.hex BAUD FIRMWARE.hex PREFIX AVRDUDE [SHIM]
set -uo pipefail
program=$1 sim=$2 boot=$3 baud=$4 firmware=$5 prefix=$(realpath -m "$6") avrdude=${7:-avrdude} shim=${8:-}
sim_options=()
source "$(dirname "$0")/simulated_unos.sh"
"$here/scripts/wine-prefix.sh" "$prefix" >/dev/null 2>&1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
# Nothing on COM6: no such device.
rm -f "$prefix/dosdevices/com6"
start_uno com7 || exit 1
line7=$uno_line
start_uno com8 || exit 1
line8=$uno_line

folder=$(winepath -w "$(dirname "$(realpath "$program")")" 2>/dev/null)
[[ $(basename "$program") == brindel.com && -f "$(dirname "$program")/brindel.exe" ]] \
  || fail "$program is not brindel.com beside brindel.exe"
# A .bat waits for a window program too, and hands it its redirected
# output: only a console program (PE subsystem 3, not 2) is waited for at an
# interactive prompt and gets the prompt's console to print on.
subsystem=$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
print(struct.unpack_from("<H", data, pe + 24 + 68)[0])' "$program")
[[ $subsystem == 3 ]] || fail "brindel.com is not a console program (PE subsystem $subsystem)"
# The README's own .bat, with this build's folder for Brindel's and the
# test's ports for the lab's.
bat=$work/prepare-boards.bat
readme_bat=$(readme_block bat --program-board)
[[ $readme_bat == *$'\nset PATH='*';%PATH%'* && $readme_bat == *"for %%p in (COM3 COM4 COM5 COM6) do"* ]] \
  || fail "the README's .bat has no 'set PATH=...;%PATH%' line or no loop over COM3 to COM6: $readme_bat"
FOLDER=$folder python3 -c 'import os, re, sys
bat = re.sub(r"^set PATH=.*;%PATH%$", lambda _: "set PATH=" + os.environ["FOLDER"] + ";%PATH%", sys.stdin.read(), flags=re.M)
sys.stdout.write(bat.replace("(COM3 COM4 COM5 COM6)", "(COM7 COM6 COM8)").replace("\n", "\r\n"))' \
  <<<"$readme_bat" >"$bat"
output=$(timeout 300 "${uno_client[@]}" env -u DISPLAY -u WAYLAND_DISPLAY wine cmd /c "$(winepath -w "$bat")" </dev/null 2>&1)
status=$?
output=${output//$'\r'/}
echo "$output"
[[ $status == 1 ]] || fail "the .bat ended with status $status, not 1 (COM6 failed)"

status_lines=$(printf '%s\n' "$output" | grep ': exit status ')
[[ $status_lines == $'COM7: exit status 0\nCOM6: exit status 1\nCOM8: exit status 0' ]] \
  || fail "the ports' statuses, in order: ${status_lines//$'\n'/; }"
first=$(printf '%s\n' "$output" | sed -n '/^COM7: exit status/q;p')
second=$(printf '%s\n' "$output" | sed -n '/^COM7: exit status/,/^COM6: exit status/p' | sed '1d;$d')
third=$(printf '%s\n' "$output" | sed -n '/^COM6: exit status/,/^COM8: exit status/p' | sed '1d;$d')
for port in COM7 COM8; do
  [[ $port == COM7 ]] && lines=$first || lines=$third
  # Progress first, then the result as the last line.
  (( $(printf '%s\n' "$lines" | wc -l) >= 3 )) || fail "$port: no progress before the result: $lines"
  [[ $(printf '%s\n' "$lines" | tail -n 1) == "The board on $port is programmed: "*" Press RUN." ]] \
    || fail "$port: the result line is '$(printf '%s\n' "$lines" | tail -n 1)'"
  [[ $lines != *COM6* && $lines != *"$( [[ $port == COM7 ]] && echo COM8 || echo COM7)"* ]] \
    || fail "$port's run speaks of another port: $lines"
done
[[ $(printf '%s\n' "$second" | wc -l) == 1 && $second == *COM6* ]] \
  || fail "COM6: not one line naming the port: $second"
verify_uno "$line7" || exit 1
verify_uno "$line8" || exit 1
echo "PASS: the .bat programmed COM7 and COM8 one after the other and reported COM6's failure"
