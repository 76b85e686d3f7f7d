#!/usr/bin/env python3
# The reference peer of the polling figures: the same job written the plain
# way in Python with tkinter (its standard toolkit): a window of the same size
# with seven lamp shapes and a status line, a 100 ms timer that waits up to
# 20 ms for the board's byte, shows the phase it names and answers with the
# speed. Like most such programs it sets every lamp and the status text on
# every tick. Prints one line in polling_bench's worker format and ends.
#   peer_tk.py PTY TICKS WARMUP
import os
import select
import sys
import termios
import time
import tkinter
import tty


def scheduled_cpu_ms():
    total = 0
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/schedstat") as stat:
            total += int(stat.read().split()[0])
    return total / 1e6


def private_dirty_kb():
    with open("/proc/self/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Private_Dirty:"):
                return int(line.split()[1])
    return 0


def process_cpu_ms():
    times = os.times()
    return (times.user + times.system) * 1000.0


# Which lamp and pedestrian shape each code 'A'..'L' lights (3 lamp choices x 4).
LAMPS = ["dark", "green", "amber", "red"]
WALKERS = ["dark", "dont_walk", "walk"]


def main():
    pty, ticks, warmup = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    fd = os.open(pty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B57600
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    speed = bytes([50])
    os.write(fd, speed)

    root = tkinter.Tk()
    root.title("Brindel")
    root.geometry("524x496")
    root.resizable(False, False)
    canvas = tkinter.Canvas(root, width=524, height=440, background="#c0c0c0", highlightthickness=0)
    canvas.pack()
    shapes = {
        "green": canvas.create_oval(40, 40, 148, 148, fill="#00c000"),
        "amber": canvas.create_oval(40, 160, 148, 268, fill="#f0a000"),
        "red": canvas.create_oval(40, 280, 148, 388, fill="#e00000"),
        "dark": canvas.create_rectangle(40, 40, 148, 388, fill="#202020"),
        "walk": canvas.create_rectangle(300, 150, 425, 274, fill="#ffffff"),
        "dont_walk": canvas.create_rectangle(300, 150, 425, 275, fill="#ff4000"),
        "ped_dark": canvas.create_rectangle(300, 150, 425, 274, fill="#303030"),
    }
    status = tkinter.Label(root, text="", font=("Arial", 10, "bold"))
    status.pack()

    state = {"count": 0, "cpu0": 0.0, "sched0": 0.0, "wall0": 0.0, "dirty": 0, "quiet": 0}
    start = time.monotonic()

    def tick():
        root.after(100, tick)
        state["count"] += 1
        if state["count"] == warmup:
            state["cpu0"], state["sched0"], state["wall0"] = process_cpu_ms(), scheduled_cpu_ms(), time.monotonic()
        elif state["count"] == warmup + ticks:
            cpu = process_cpu_ms() - state["cpu0"]
            sched = scheduled_cpu_ms() - state["sched0"]
            wall = (time.monotonic() - state["wall0"]) * 1000.0
            print(f"ticks={ticks} cpu_ms={cpu:.3f} wall_ms={wall:.1f} rss0_kb=0 rss1_kb=0 sched_ms={sched:.3f} "
                  f"dirty10s_kb={state['dirty']} end=peer", flush=True)
            os._exit(0)
        if not state["dirty"] and time.monotonic() - start >= 10.0:
            state["dirty"] = private_dirty_kb()
        ready, _, _ = select.select([fd], [], [], 0.020)
        byte = os.read(fd, 1) if ready else b""
        if len(byte) == 1:
            code = byte[0] - ord("A")
            if 0 <= code < 12:
                lamp, walker = LAMPS[code // 3], WALKERS[code % 3]
                for name, shape in shapes.items():
                    shown = name == lamp or name == walker or (name == "ped_dark" and walker == "dark")
                    canvas.itemconfigure(shape, state="normal" if shown else "hidden")
                state["quiet"] = 0
                os.write(fd, speed)
            status.configure(text="Target responding!")
        else:
            state["quiet"] += 1
            if state["quiet"] > 50:
                status.configure(text="Target NOT responding!")

    root.after(100, tick)
    root.mainloop()


if __name__ == "__main__":
    main()
