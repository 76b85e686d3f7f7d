#!/usr/bin/env bash
# Builds and runs every benchmark and writes docs/performance.md with the
# tables and docs/latency.png. Takes about five minutes, most of it the
# polling runs (BENCH_TICKS ticks of 100 ms each, four runs side by side).
#   BENCH_TICKS=2000  ticks per polling run
#   BENCH_WARMUP_TICKS=20  ticks each polling run makes before it is measured (6000: the timeline
#                      window with ten minutes of history behind it)
#   BENCH_CODES=300   codes in the latency run
#   BENCH_RUNS=20     start-ups of each program
#   BENCH_PROGRAM_RUNS=5  programmings of a simulated Uno by each tool
#   BENCH_WINE_TICKS=300 BENCH_WINE_TICK_RUNS=3  polling runs of the Windows window under Wine
# Start-up and polling also run on an X server of their own (Xvfb), with the
# tkinter peer (python3 with tkinter) beside the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
ticks=${BENCH_TICKS:-2000}
codes=${BENCH_CODES:-300}
runs=${BENCH_RUNS:-20}
jobs=${BENCH_JOBS:-2}

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$jobs" --target tick_bench startup_bench polling_bench latency_bench program_board_bench \
  port_list_bench

bin=build-bench/bench
results=build-bench/results
mkdir -p "$results" docs
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/brindel-bench-xdg.XXXXXX)}

echo "== tick handler in memory =="
"$bin/tick_bench" --benchmark_color=false >"$results/tick.md" 2>"$results/tick.log"
cat "$results/tick.md"
echo "== port list =="
"$bin/port_list_bench" --benchmark_color=false >"$results/port_list.md" 2>"$results/port_list.log"
cat "$results/port_list.md"
echo "== start-up =="
"$bin/startup_bench" "$runs" >"$results/startup.md" 2>"$results/startup.log"
cat "$results/startup.md"
echo "== latency =="
"$bin/latency_bench" "$codes" "$results/latency.csv" >"$results/latency.md" 2>"$results/latency.log"
cat "$results/latency.md"
echo "== polling: $ticks ticks, about $((ticks / 10 + 10)) s =="
"$bin/polling_bench" "$ticks" >"$results/polling.md" 2>"$results/polling.log"
cat "$results/polling.md"

# The latency distribution: a histogram in 5 ms bins and the cumulative share.
gnuplot <<PLOT
set terminal pngcairo size 900,500 font "DejaVu Sans,10" noenhanced
set output "docs/latency.png"
set title "Code written by the board -> lamp shown and repainted ($codes codes, tick 100 ms, read wait 20 ms)"
set xlabel "latency (ms)"
set ylabel "codes"
set y2label "cumulative share"
set y2range [0:1]
set y2tics 0.25
set ytics nomirror
set xrange [0:130]
set grid
set arrow from 120, graph 0 to 120, graph 1 nohead dt 2 lc rgb "red"
set label "one tick + read wait" at 121, graph 0.9 textcolor rgb "red"
binwidth = 5
bin(x) = binwidth * floor(x / binwidth) + binwidth / 2.0
stats "$results/latency.csv" using 1 nooutput
n = STATS_records
set style fill solid 0.6
set boxwidth binwidth
plot "$results/latency.csv" using (bin(\$1)):(1.0) smooth frequency with boxes lc rgb "#3a7ebf" title "codes per 5 ms", \
     "$results/latency.csv" using 1:(1.0 / n) smooth cumulative axes x1y2 with lines lw 2 lc rgb "#d08000" title "cumulative share"
PLOT

# The Windows window under Wine, when the Windows build is there
# (scripts/windows.sh) with its start-up programs (built here on request).
wine_md=""
if [[ -f build-windows/CMakeCache.txt ]] && command -v wine >/dev/null; then
  echo "== Windows start-up under Wine =="
  cmake --build --preset windows -j"$jobs" --target win32_startup_brindel win32_startup_bare brindel win32_tick_floor \
    window_probe >/dev/null
  scripts/wine-prefix.sh build-windows/wine
  LC_ALL=C.UTF-8 python3 bench/wine_startup.py build-windows/wine "$runs" build-windows/win32_startup_brindel.exe \
    build-windows/win32_startup_bare.exe >"$results/wine_startup.md" 2>"$results/wine_startup.log"
  cat "$results/wine_startup.md"
  wine_ticks=${BENCH_WINE_TICKS:-300}
  wine_tick_runs=${BENCH_WINE_TICK_RUNS:-3}
  echo "== Windows polling under Wine: $wine_tick_runs x 2 runs of $wine_ticks ticks =="
  LC_ALL=C.UTF-8 python3 bench/wine_tick.py build-windows/wine "$wine_ticks" "$wine_tick_runs" build-windows/brindel.exe \
    build-windows/win32_tick_floor.exe build-windows/tests/window_probe.exe >"$results/wine_tick.md" \
    2>"$results/wine_tick.log"
  cat "$results/wine_tick.md"
  wine_md="$results/wine_startup.md"
fi

echo "== programming the simulated Uno =="
"$bin/program_board_bench" "${BENCH_PROGRAM_RUNS:-5}" >"$results/program.md" 2>"$results/program.log"
cat "$results/program.md"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
{
  echo "# Performance"
  echo
  echo "Figures from one run of \`scripts/bench.sh\` (BENCH_TICKS=$ticks BENCH_CODES=$codes BENCH_RUNS=$runs)"
  echo "on $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo ' with local changes'),"
  echo "$(nproc) cores ($cpu), load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "Release build (bench preset), Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6), QT_QPA_PLATFORM=offscreen."
  echo "Every figure that depends on the machine stands beside a reference measured in the same run."
  echo "Raw outputs: build-bench/results/."
  echo
  echo "## Start-up"
  echo
  echo "From process start (the launcher's clock just before it spawns the program) to the first"
  echo "frame of the main window painted, and the process's peak resident memory (getrusage of the"
  echo "child). The floor is a bare Qt dialog of the same size, built and measured the same way"
  echo "(bench/startup_bare.cpp). Both programs carry the same probe (bench/first_paint_probe.cpp),"
  echo "which takes the time once the first paint of the dialog has finished and ends the process."
  echo "startup_brindel is brindel's own main() (BrindelMain) with the probe linked in. The third"
  echo "row is the same bare dialog with one label and one button: any window with text pays the"
  echo "toolkit's font set-up (fontconfig, FreeType). Each set runs twice: offscreen, and on an X"
  echo "server of its own (Xvfb), where the window is mapped and its icon and title go to the server."
  echo "Brindel's own share before the first paint: its pictures read at their own depth straight"
  echo "from the program's uncompressed resources (no image plugin, no inflating, no conversion),"
  echo "the icon's bitmaps read the same way (its PNG size after the first paint), each font naming"
  echo "the installed face it settles on, so that Qt asks fontconfig for no fallback list; pictures"
  echo "kept at 8 or 24 bits drawn through 32-bit bands made by a table look-up (bitmap_blit.cpp),"
  echo "not the toolkit's per-pixel general blend."
  echo "Command: \`build-bench/bench/startup_bench $runs\`"
  echo
  cat "$results/startup.md"
  echo
  if [[ -n "$wine_md" ]]; then
    echo "### The Windows window under Wine"
    echo
    echo "brindel.exe's own start (its BrindelMain) beside a bare Win32 dialog of the same size and"
    echo "font from a template in memory, both with bench/win32_first_paint_probe.cpp, which ends"
    echo "the process once the dialog and all its controls have painted; from spawning \`wine\` to"
    echo "that line, one wineserver kept running for all (bench/wine_startup.py). brindel.exe starts"
    echo "the accessibility runtime (COM, oleacc) only after its first paint; its pictures are"
    echo "loaded once, by the window, as DIB sections at their own depth (the template names no bitmap"
    echo "for the dialog manager to load at the screen's), and comdlg32, setupapi and winmm are bound at"
    echo "their first call (delay-import libraries, cmake/delay_import.cmake), so the start loads none"
    echo "of them nor the six DLLs comdlg32 brings."
    echo "Command: \`bench/wine_startup.py build-windows/wine $runs ...\`"
    echo
    cat "$wine_md"
    echo
    echo "Processor time per tick of brindel.exe polling an answering board under Wine, beside the"
    echo "floor: a bare window whose 100 ms timer makes only the tick's system calls on the port"
    echo "(bench/win32_tick_floor.cpp). The board is a pseudo-terminal mapped as COM5, answering each"
    echo "speed byte with a state code that changes every 2 s; schedstat of the program's process and"
    echo "of the wineserver, which does part of the work of every Windows call (bench/wine_tick.py)."
    echo "A quiet tick of brindel.exe asks the server what the floor's asks (the port's read and"
    echo "write, the timer's message) and one peek more, the dialog manager's loop: the pictures are"
    echo "found once, not by GetDlgItem (under Wine a request for the dialog's whole child list), and"
    echo "the window's keys are seen by a keyboard hook, which runs for keys alone, not by a message"
    echo "filter, three requests for every message. The ticks whose code changes also repaint a lamp."
    echo "Command: \`bench/wine_tick.py build-windows/wine $wine_ticks $wine_tick_runs ...\`"
    echo
    cat "$results/wine_tick.md"
    echo
  fi
  echo "## Cost of polling"
  echo
  echo "Processor time of the whole process per tick, from the scheduler's per-thread counters"
  echo "(/proc/PID/task/*/schedstat, exact to the nanosecond; getrusage beside it), with the window"
  echo "shown and RUN pressed, against brindel-target in its own process: answering every speed"
  echo "byte, or silent (\`--stop-after 0\`). Two floors: a bare Qt dialog of the same size whose"
  echo "100 ms timer makes only the system calls of a tick (poll up to 20 ms, read one byte, write"
  echo "one back), offscreen; and on an X server of its own (Xvfb) the floor window: the same"
  echo "controls and pictures built from the same template, the same exchange, showing or hiding"
  echo "only the pictures whose state a new code changes (bench/polling_bench.cpp, WorkerLamps)."
  echo "Beside them on the X server the reference peer: the same job written the plain way in"
  echo "Python with tkinter (bench/peer_tk.py), which sets every lamp and the status on each tick."
  echo "Private dirty memory (/proc/PID/smaps_rollup) is taken 10 s after each program started."
  echo "All runs go side by side, so each ratio compares programs that saw the same machine."
  echo "Command: \`build-bench/bench/polling_bench $ticks\`"
  echo
  cat "$results/polling.md"
  echo
  echo "## Latency"
  echo
  echo "From the board writing a state code (a thread of the benchmark on a pseudo-terminal) to"
  echo "the lamp picture that the code lights shown and its paint finished, in the real window."
  echo "Codes go out at random moments, 50 to 300 ms after the previous one was shown; each"
  echo "code lights a different lamp from the one before."
  echo "Command: \`build-bench/bench/latency_bench $codes build-bench/results/latency.csv\`"
  echo
  cat "$results/latency.md"
  echo
  echo "![latency distribution](latency.png)"
  echo
  echo "## Programming the board"
  echo
  echo "From start to end of one program writing the firmware into a blank simulated Uno"
  echo "(brindel-board-sim with Arduino's bootloader) and reading it back: \`brindel --program-board\`,"
  echo "and avrdude doing the same write and verify, turn about, a fresh chip for each run. The"
  echo "simulated line has no real speed: the figures are the bootloaders' and the tools' own pace,"
  echo "and the chip's simulation slows down on a loaded machine, both tools alike."
  echo "Command: \`build-bench/bench/program_board_bench ${BENCH_PROGRAM_RUNS:-5}\`"
  echo
  cat "$results/program.md"
  echo
  echo "## Tick handler in memory"
  echo
  echo "Google Benchmark (bench/tick_bench.cpp): UpdateIndicators through a plain host, and one"
  echo "tick of the polling rules against a pseudo-terminal opened by RUN. The reference of each"
  echo "row is the bare minimum of the same work: the seven virtual calls of the indicator table,"
  echo "the system calls of one exchange (the board's write, poll, read, write, the board's read),"
  echo "one poll that times out after 20 ms, one open of a missing path. The Debian build of"
  echo "Google Benchmark reports itself as a debug build; that affects only its own bookkeeping."
  echo "Command: \`build-bench/bench/tick_bench\`"
  echo
  cat "$results/tick.md"
  echo
  echo "## Port list"
  echo
  echo "Google Benchmark (bench/port_list_bench.cpp): one listing of the serial ports as the window"
  echo "makes it each time its port list drops down, with 20 USB adapters (device nodes made with"
  echo "mknod, their sysfs folders behind a hub, half of them with by-id links) and this machine's"
  echo "real /proc, whose processes are counted beside the figure (\`processes\`)."
  echo "Command: \`build-bench/bench/port_list_bench\`"
  echo
  echo '```'
  cat "$results/port_list.md"
  echo '```'
} >docs/performance.md
echo "wrote docs/performance.md and docs/latency.png"
