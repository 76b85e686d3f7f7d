#!/usr/bin/env python3
"""brindel.exe under Wine and an X server, against a pseudo-terminal that the
Wine prefix maps as a COM port: this side plays the board on the terminal's
other end and looks at the window through window_probe.exe.

Usage: window_test.py --exe brindel.exe --probe window_probe.exe --prefix DIR
                      [--case NAME ...] [--screenshot FILE.png]
Run it with DISPLAY set (xvfb-run -a). Exit status 0 when every case passes.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts")
COM_NUMBER = 5  # the combo box's "COM5"
COM_INDEX = COM_NUMBER - 1

GREEN, AMBER, RED, LAMPS_DARK = 1017, 1013, 1014, 1012
WALK, DONT_WALK, PED_DARK = 1011, 132, 1016
RUN, STOP = 1015, 1018

# What each code shows (the pictures that are visible afterwards).
SHOWN = {
    "A": {LAMPS_DARK, PED_DARK}, "E": {GREEN, DONT_WALK}, "I": {AMBER, WALK},
    "K": {RED, DONT_WALK}, "L": {RED, WALK},
}


class Failure(Exception):
    pass


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def start_session(self):
        # A session left by an earlier program may be tied to no display (or
        # another one): start this one under ours.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run([os.path.join(SCRIPTS, "wine-prefix.sh"), self.prefix], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end_session(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def start(self, exe, args, cwd):
        return subprocess.Popen(["wine", exe] + args, env=self.env, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def run(self, exe, args, timeout=30):
        done = subprocess.run(["wine", exe] + args, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)
        return done.returncode, done.stdout.replace("\r", "")


class Board:
    """The board's end of the line: a pseudo-terminal mapped as COM5."""

    def __init__(self, prefix):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        # No one keeps the terminal's own end open: when the program closes
        # it, this side sees the hang-up.
        os.close(slave)
        self.link = os.path.join(prefix, "dosdevices", "com%d" % COM_NUMBER)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.path, self.link)

    def close(self):
        os.close(self.master)
        if os.path.islink(self.link):
            os.remove(self.link)

    def read_byte(self, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(self.master, 1)
                except OSError:  # no one has the terminal open
                    time.sleep(0.05)
                    continue
                if data:
                    return data[0]
        raise Failure("no byte from the program within %.0f s" % timeout)

    def send(self, code):
        os.write(self.master, code.encode())

    def program_has_closed(self, timeout=5.0):
        """True once nothing holds the terminal's end open (a read fails)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            poller = select.poll()
            poller.register(self.master, select.POLLIN)
            events = poller.poll(50)
            if events and events[0][1] & select.POLLHUP:
                return True
            time.sleep(0.05)
        return False


class Window:
    def __init__(self, wine, probe):
        self.wine = wine
        self.probe = probe

    def call(self, *args):
        status, out = self.wine.run(self.probe, list(args))
        if status != 0:
            raise Failure("window_probe %s: exit %d" % (" ".join(args), status))
        return out

    def wait(self):
        fields = dict(line.split("=", 1) for line in self.call("wait").splitlines() if "=" in line)
        return fields

    def state(self):
        fields = dict(line.split("=", 1) for line in self.call("state").splitlines() if "=" in line)
        shown = {int(x) for x in fields.get("shown", "").split(",") if x}
        return fields.get("status", ""), shown, int(fields.get("speed", "0")), int(fields.get("port", "-1"))

    def wait_for(self, status=None, shown=None, timeout=5.0):
        end = time.monotonic() + timeout
        last = None
        while time.monotonic() < end:
            last = self.state()
            if (status is None or last[0] == status) and (shown is None or last[1] == shown):
                return last
            time.sleep(0.1)
        raise Failure("window never showed status=%r shown=%r; last %r" % (status, shown, last))


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_exit(process, timeout=10.0):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure("the program did not end within %.0f s" % timeout)


def case_start_state(ctx):
    """At start: the right size, "COM4", slider at 50, no lamp lit, empty status."""
    program = ctx.start([])
    frame = ctx.window.wait()
    check(frame["client"] == "524x496", "client area %s, expected 524x496" % frame["client"])
    status, shown, speed, port = ctx.window.state()
    check(status == "", "status %r at start" % status)
    check(shown == SHOWN["A"], "pictures at start: %r" % shown)
    check(speed == 50 and port == 3, "speed %d, port index %d at start" % (speed, port))
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


def case_polling(ctx):
    """RUN sends the speed, codes show their pictures, STOP closes, Enter ends."""
    program = ctx.start([])
    ctx.window.wait()
    ctx.select_com5()
    ctx.window.call("click", str(RUN))
    check(ctx.board.read_byte() == 50, "RUN did not send the speed byte 50")
    ctx.window.wait_for(status="Target Connected")

    ctx.board.send("E")
    ctx.window.wait_for(status="Target responding!", shown=SHOWN["E"])
    check(ctx.board.read_byte() == 50, "no speed byte after 'E'")

    ctx.window.call("slider", "75")
    ctx.board.send("L")
    ctx.window.wait_for(shown=SHOWN["L"])
    check(ctx.board.read_byte() == 75, "the slider at 75 did not send 0x4B")

    ctx.board.send("Z")  # not a code: pictures stay, still an answer
    check(ctx.board.read_byte() == 75, "no speed byte after 'Z'")
    check(ctx.window.state()[1] == SHOWN["L"], "'Z' changed the pictures")

    if ctx.screenshot:
        ctx.board.send("K")
        ctx.window.wait_for(status="Target responding!", shown=SHOWN["K"])
        ctx.take_screenshot()

    check(not ctx.board.program_has_closed(timeout=0.5), "the port is not held open while polling")
    ctx.window.call("click", str(STOP))
    ctx.window.wait_for(status="Target Stopped!")
    check(ctx.board.program_has_closed(), "STOP left the port open")

    ctx.window.call("key", "enter")
    check(wait_exit(program) == 0, "Enter did not end the program with status 0")


def case_esc_while_polling(ctx):
    """Esc ends the program with status 0 also while polling."""
    program = ctx.start([])
    ctx.window.wait()
    ctx.select_com5()
    ctx.window.call("click", str(RUN))
    check(ctx.board.read_byte() == 50, "RUN did not send the speed byte")
    ctx.board.send("I")
    ctx.window.wait_for(shown=SHOWN["I"])
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc while polling did not end with status 0")
    check(ctx.board.program_has_closed(), "the port stayed open after the program ended")


def case_settings_file(ctx):
    """Kandrel.ini in the folder the program starts in names the port."""
    with open(os.path.join(ctx.workdir, "Kandrel.ini"), "w") as ini:
        ini.write("[Serial]\r\nSerPort=COM%d\r\n" % COM_NUMBER)
    try:
        program = ctx.start([])
        ctx.window.wait()  # the list still shows COM4: the file wins at RUN
        ctx.window.call("click", str(RUN))
        check(ctx.board.read_byte() == 50, "RUN did not reach the port named in Kandrel.ini")
        ctx.window.wait_for(status="Target Connected")
        ctx.window.call("key", "esc")
        check(wait_exit(program) == 0, "Esc did not end with status 0")
    finally:
        os.remove(os.path.join(ctx.workdir, "Kandrel.ini"))


def case_demo(ctx):
    """--demo: RUN makes the lamps cycle with no port at all."""
    program = ctx.start(["--demo"])
    ctx.window.wait()
    ctx.window.call("click", str(RUN))
    ctx.window.wait_for(status="Target responding!", timeout=10)
    seen = set()
    end = time.monotonic() + 30
    while time.monotonic() < end and len(seen) < 3:
        _, shown, _, _ = ctx.window.state()
        seen |= shown & {GREEN, AMBER, RED}
        time.sleep(0.2)
    check(seen == {GREEN, AMBER, RED}, "the demo lit only %r within 30 s" % seen)
    ctx.window.call("key", "enter")
    check(wait_exit(program) == 0, "Enter did not end the demo with status 0")


def case_failure_box(ctx):
    """A port that cannot be opened: the "Com Error" box with no owner names the
    port; the window waits for it, ticks go on, and the status tells."""
    program = ctx.start([])
    ctx.window.wait()
    ctx.window.call("select", "7")  # COM8: nothing behind it in this prefix
    ctx.window.call("click", str(RUN))
    box = None
    end = time.monotonic() + 10
    while box is None and time.monotonic() < end:
        status, out = ctx.wine.run(ctx.args.probe, ["box"])
        if status == 0:
            box = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        else:
            time.sleep(0.2)
    check(box is not None, "no Com Error box")
    check(box["owner"] == "0", "the box has an owner window")
    check(box["text"].startswith("Error opening com port.  COM port is already open, or unavailable."),
          "box text %r" % box["text"])
    check("com8" in box["text"].lower(), "the box does not name the port: %r" % box["text"])
    check(box["window_enabled"] == "0", "the window takes clicks while the box is up")
    time.sleep(6)  # over 50 ticks with the box up
    ctx.window.call("box-ok")
    ctx.window.wait_for(status="Target NOT responding!", timeout=3)
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end with status 0")


def case_text_in_a_box(ctx):
    """Started with nothing to print to, --version and a bad option show a box."""
    exe = "Z:" + ctx.args.exe.replace("/", "\\")
    for arg, text, exit_status in (("--version", "brindel 1.0.0.1", "0"),
                                   ("--bogus", "brindel: unknown option '--bogus'|Usage: brindel", "2")):
        status, out = ctx.wine.run(ctx.args.probe, ["detached", exe, arg])
        fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        check(status == 0, "window_probe detached %s: exit %d" % (arg, status))
        check(fields.get("box", "").startswith(text), "%s showed %r" % (arg, fields.get("box")))
        check(fields.get("exit") == exit_status, "%s ended with %r" % (arg, fields.get("exit")))


def case_dropped_file(ctx):
    """A file dropped onto the program, or any word that is no option: the window starts anyway."""
    program = ctx.start(["Z:\\tmp\\lesson notes.txt", "COM3"])
    ctx.window.wait()
    status, shown, speed, port = ctx.window.state()
    check(shown == SHOWN["A"] and port == 3, "started as %r, port index %d" % (shown, port))
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


CASES = {
    "start_state": case_start_state,
    "polling": case_polling,
    "esc_while_polling": case_esc_while_polling,
    "settings_file": case_settings_file,
    "failure_box": case_failure_box,
    "text_in_a_box": case_text_in_a_box,
    "dropped_file": case_dropped_file,
    "demo": case_demo,
}


class Context:
    def __init__(self, args, wine, board, workdir):
        self.args = args
        self.wine = wine
        self.board = board
        self.workdir = workdir
        self.window = Window(wine, args.probe)
        self.screenshot = args.screenshot

    def start(self, extra):
        return self.wine.start(self.args.exe, extra, self.workdir)

    def select_com5(self):
        # As a user would: pick "COM5" in the list (the window hears CBN_SELCHANGE).
        self.window.call("select", str(COM_INDEX))
        check(self.window.state()[3] == COM_INDEX, "COM5 was not selected")

    def take_screenshot(self):
        fields = self.window.wait()
        x, y, w, h = (int(v) for v in fields["frame"].split(","))
        time.sleep(0.5)  # let the last paint land
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                        "+repage", self.screenshot], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.probe = os.path.abspath(args.probe)
    if not os.environ.get("DISPLAY"):
        print("window_test: no DISPLAY; run it under xvfb-run -a", file=sys.stderr)
        return 2

    wine = Wine(os.path.abspath(args.prefix))
    wine.start_session()
    board = Board(wine.prefix)
    workdir = tempfile.mkdtemp(prefix="brindel-window-")
    failures = 0
    try:
        ctx = Context(args, wine, board, workdir)
        for name in args.case or list(CASES):
            started = time.monotonic()
            try:
                CASES[name](ctx)
                print("PASS %s (%.1f s)" % (name, time.monotonic() - started))
            except Failure as failure:
                failures += 1
                print("FAIL %s: %s" % (name, failure))
                # Whatever is left of this case must not disturb the next.
                subprocess.run(["wine", args.probe, "key", "esc"], env=wine.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1)
    finally:
        board.close()
        wine.end_session()
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
