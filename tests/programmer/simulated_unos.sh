# Sourced by the programming tests of whole programs: simulated Unos (a Linux
# build's brindel-board-sim with Arduino's bootloader) on pseudo-terminals,
# mapped as COM ports in a Wine prefix when there is one, and avrdude reading
# the firmware back. With the
# modem-line shim (the Linux build's libbrindel_modem_lines.so) preloaded
# into Wine and avrdude, their DTR pulses reset the chip as on a board.
# The caller sets: sim boot baud firmware prefix (empty: no Wine) avrdude
# shim sim_options (an array, further options for every simulator); this
# sets here (the source tree) and work (a folder of its own, gone at exit).

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
uno_pids=()
uno_ports=()
# The clients' environment, with the shim when there is one.
uno_client=(env)
if [[ -n "$shim" ]]; then
  # The simulators serve their lines' modem lines in the work folder; the
  # clients reach them there.
  sim_options+=(--modem-lines "$work")
  uno_client+=("LD_PRELOAD=$shim${LD_PRELOAD:+:$LD_PRELOAD}" "BRINDEL_MODEM_LINES=$work"
               "ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
fi

uno_cleanup() {
  local pid port
  for pid in "${uno_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [[ -z "$prefix" ]] || for port in "${uno_ports[@]}"; do rm -f "$prefix/dosdevices/$port"; done
  rm -rf "$work"
}

trap uno_cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Starts a blank simulated Uno and, under Wine, maps its line as PORT
# (com7, ...); its line's path lands in uno_line.
start_uno() {
  local port=$1 out="$work/sim-$1.out" line="" _
  "$sim" --bootloader "$boot" "${sim_options[@]}" >"$out" 2>"$work/sim-$port.err" &
  uno_pids+=($!)
  for _ in $(seq 100); do
    line=$(head -n 1 "$out")
    [[ -n "$line" ]] && break
    sleep 0.1
  done
  [[ -n "$line" ]] || { echo "the simulated Uno for $port gave no line"; cat "$work/sim-$port.err"; return 1; }
  if [[ -n "$prefix" ]]; then
    ln -sfn "$line" "$prefix/dosdevices/$port"
    uno_ports+=("$port")
  fi
  uno_line=$line
}

# avrdude reads the firmware back from the Uno on LINE. Its own start may
# fall out of step with a slowly simulated bootloader: only that is tried
# again, never a read-back that differs.
verify_uno() {
  local line=$1 verify verified _
  for _ in 1 2 3; do
    verify=$("${uno_client[@]}" "$avrdude" -p atmega328p -c arduino -P "$line" -b "$baud" -D -U "flash:v:$firmware:i" 2>&1)
    verified=$?
    [[ "$verify" == *"initialization failed"* ]] || break
  done
  if [[ $verified -ne 0 || "$verify" != *"bytes of flash verified"* ]]; then
    echo "$verify"
    echo "FAILED: avrdude did not read the firmware back from $line"
    return 1
  fi
  echo "avrdude read the firmware back from $line"
}

# The README's first fenced block in LANGUAGE (sh, bat) that holds TEXT.
readme_block() {
  python3 - "$here/README.md" "$1" "$2" <<'PY'
import re, sys
readme, language, text = sys.argv[1:]
for block in re.findall(r"^```" + re.escape(language) + r"\n(.*?)^```$", open(readme).read(), re.M | re.S):
    if text in block:
        sys.stdout.write(block)
        break
PY
}
