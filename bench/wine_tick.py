#!/usr/bin/env python3
# Processor time per tick of the Windows window under Wine, polling an
# answering board, beside the floor: a bare window whose 100 ms timer makes
# only the tick's system calls on the port (bench/win32_tick_floor.cpp).
# The board is a pseudo-terminal mapped as COM5 in the prefix, answered by a
# thread here: every speed byte gets a state code, a new one every 20 ticks
# (2 s), as the board's phases change every few seconds. The time is the
# scheduler's per-thread counters (/proc/PID/task/*/schedstat) of the
# program's process and of the wineserver, which does part of every Windows
# call's work, over the ticks between two samples after a warm-up. Runs
# alternate, so each ratio compares programs that saw the same machine.
# Usage: wine_tick.py PREFIX TICKS RUNS BRINDEL.exe FLOOR.exe WINDOW_PROBE.exe
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_startup import start_xvfb  # noqa: E402

COM = 5
RUN = 1015
CODES = b"ABCDEFGHIJKL"
PHASE_TICKS = 20


def schedstat_ns(pid):
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
    except FileNotFoundError:
        pass
    return total


def program_pid(child, name):
    """The Windows program's process: wine runs it in the process it was started as."""
    for _ in range(200):
        try:
            with open(f"/proc/{child.pid}/cmdline", "rb") as f:
                if name.encode() in f.read() and child.poll() is None:
                    return child.pid
        except OSError:
            pass
        if child.poll() is not None:
            break
        time.sleep(0.05)
    sys.exit(f"{name}: no process (ended with {child.poll()})")


class Board:
    def __init__(self, prefix):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        path = os.ttyname(slave)
        os.close(slave)
        self.link = os.path.join(prefix, "dosdevices", f"com{COM}")
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(path, self.link)
        self.answered = 0
        self.stop = False
        self.thread = threading.Thread(target=self.answer, daemon=True)
        self.thread.start()

    def answer(self):
        import select
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.master, 64)
            except OSError:  # no one has the line open
                time.sleep(0.05)
                continue
            for _ in data:
                phase = self.answered // PHASE_TICKS % len(CODES)
                os.write(self.master, CODES[phase:phase + 1])
                self.answered += 1

    def close(self):
        self.stop = True
        self.thread.join()
        os.close(self.master)
        os.remove(self.link)


def one_run(program, args, env, workdir, board, ticks, probe, wineserver_pid, press_run):
    child = subprocess.Popen(["wine", program] + args, env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pid = program_pid(child, os.path.basename(program))
        if press_run:
            # The probe waits for the window, then clicks RUN.
            subprocess.run(["wine", probe, "wait"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)
            clicked = subprocess.run(["wine", probe, "click", str(RUN)], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, timeout=60)
            if clicked.returncode != 0:
                sys.exit(f"window_probe click: {clicked.stderr.decode(errors='replace')}")
        start = board.answered
        deadline = time.monotonic() + 30
        while board.answered < start + 20:  # warm-up
            if time.monotonic() > deadline:
                sys.exit(f"{program}: the board got {board.answered - start} speed bytes in 30 s")
            time.sleep(0.05)
        answered0, own0, server0 = board.answered, schedstat_ns(pid), schedstat_ns(wineserver_pid)
        time.sleep(ticks / 10.0)
        answered1, own1, server1 = board.answered, schedstat_ns(pid), schedstat_ns(wineserver_pid)
    finally:
        child.kill()
        child.wait()
    done = answered1 - answered0
    if done < ticks // 2:
        sys.exit(f"{program}: only {done} ticks answered in {ticks / 10.0:.0f} s")
    return (own1 - own0) / done / 1000.0, (server1 - server0) / done / 1000.0, done


def main():
    prefix, ticks, runs, brindel, floor, probe = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:7]
    prefix = os.path.realpath(prefix)
    brindel, floor, probe = (os.path.realpath(p) for p in (brindel, floor, probe))
    server, display = start_xvfb()
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", DISPLAY=display,
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
    keeper = subprocess.Popen(["wineserver", "-p", "-f"], env=env)
    board = Board(prefix)
    workdir = tempfile.mkdtemp(prefix="brindel-wine-tick.")
    with open(os.path.join(workdir, "Kandrel.ini"), "w") as ini:
        ini.write(f"[Serial]\r\nSerPort=COM{COM}\r\n")
    rows = [("brindel.exe / answering", brindel, [], True, []),
            ("floor / answering", floor, [f"COM{COM}"], False, [])]
    try:
        for _ in range(runs):
            for _, program, args, press, results in rows:
                results.append(one_run(program, args, env, workdir, board, ticks, probe, keeper.pid, press))
    finally:
        board.close()
        subprocess.run(["wineserver", "-k"], env=env)
        keeper.wait()
        server.kill()

    def med(results, i):
        return statistics.median(r[i] for r in results)

    print(f"{runs} runs of {ticks} ticks each, alternating, under Wine on an X server of its own (Xvfb), "
          "the board a pseudo-terminal as COM5")
    print()
    print("| run | program's process per tick, median (schedstat) | wineserver per tick, median "
          "| both | ticks per run | ratio to floor (both) |")
    print("|---|---|---|---|---|---|")
    floor_both = med(rows[1][4], 0) + med(rows[1][4], 1)
    for name, _, _, _, results in rows:
        both = med(results, 0) + med(results, 1)
        ratio = f"{both / floor_both:.2f}" if results is not rows[1][4] else ""
        print(f"| {name} | {med(results, 0):.1f} us | {med(results, 1):.1f} us | {both:.1f} us "
              f"| {int(med(results, 2))} | {ratio} |")


if __name__ == "__main__":
    main()
