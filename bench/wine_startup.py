#!/usr/bin/env python3
# Start-up of the Windows window under Wine beside a bare Win32 dialog of the
# same size and font: from spawning the program to its first frame painted
# (both carry bench/win32_first_paint_probe.cpp, which prints "painted" and
# ends the process there), alternating, on an X server of its own (Xvfb), with
# one wineserver kept running for all so that none pays its start.
# Usage: wine_startup.py PREFIX RUNS BRINDEL.exe BARE.exe
import os
import statistics
import subprocess
import sys
import time


def start_xvfb():
    for number in range(150 + os.getpid() % 100, 400):
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  stderr=subprocess.DEVNULL)
        for _ in range(1000):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return server, f":{number}"
            time.sleep(0.01)
        server.kill()
    sys.exit("no Xvfb")


def first_paint_ms(program, env):
    start = time.monotonic()
    child = subprocess.Popen(["wine", program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    line = child.stdout.readline()
    painted = time.monotonic()
    child.wait(timeout=60)
    if b"painted" not in line:
        sys.exit(f"{program}: no first paint ({line!r})")
    return (painted - start) * 1000.0


def main():
    prefix, runs, brindel, bare = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    server, display = start_xvfb()
    env = dict(os.environ, WINEPREFIX=os.path.realpath(prefix), WINEDEBUG="-all", DISPLAY=display,
               WINEDLLOVERRIDES="mscoree,mshtml=")
    # A session started earlier may have no display or one that is gone:
    # the prefix's session starts anew on ours.
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
    keeper = subprocess.Popen(["wineserver", "-p", "-f"], env=env)
    try:
        programs = [("brindel.exe (main window)", brindel, []), ("bare Win32 dialog (floor)", bare, [])]
        for _, path, _ in programs:  # warm-up
            first_paint_ms(path, env)
        for _ in range(runs):
            for _, path, times in programs:
                times.append(first_paint_ms(path, env))
    finally:
        subprocess.run(["wineserver", "-k"], env=env)
        keeper.wait()
        server.kill()
    print(f"{runs} runs of each, alternating, under Wine on an X server of its own (Xvfb)\n")
    print("| program                   | start to first paint, median | min      |")
    print("|---------------------------|------------------------------|----------|")
    for name, _, times in programs:
        print(f"| {name:<25} | {statistics.median(times):>25.1f} ms | {min(times):>5.1f} ms |")
    ratio = statistics.median(programs[0][2]) / statistics.median(programs[1][2])
    print(f"| ratio brindel / floor     | {ratio:>28.2f} |          |")


if __name__ == "__main__":
    main()
