#!/usr/bin/env python3
"""brindel.exe under Wine and an X server, against a pseudo-terminal that the
Wine prefix maps as a COM port: this side plays the board on the terminal's
other end and looks at the window through window_probe.exe.

Usage: window_test.py --exe brindel.exe --probe window_probe.exe --prefix DIR
                      [--case NAME ...] [--screenshot FILE.png] [--scaled-shots DIR]
                      [--list-screenshot FILE.png] [--program-screenshot FILE.png]
                      [--port-box-shots DIR] [--status-shots DIR] [--timeline-screenshot FILE.png]
Run it with DISPLAY set (xvfb-run -a), on a screen that fits the window at
200 % (1280 x 1100). Exit status 0 when every case passes.
"""
import argparse
import csv
import io
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import zlib

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts")
COM_NUMBER = 5  # the combo box's "COM5"
COM_INDEX = COM_NUMBER - 1

GREEN, AMBER, RED, LAMPS_DARK = 1017, 1013, 1014, 1012
WALK, DONT_WALK, PED_DARK = 1011, 132, 1016
RUN, STOP = 1015, 1018

# What each code shows (the pictures that are visible afterwards): one lamp
# choice and one pedestrian choice per code, 'A' to 'L'.
SHOWN = {
    chr(ord("A") + 3 * lamp + pedestrian): {lamp_id, pedestrian_id}
    for lamp, lamp_id in enumerate((LAMPS_DARK, GREEN, AMBER, RED))
    for pedestrian, pedestrian_id in enumerate((PED_DARK, DONT_WALK, WALK))
}
PICTURE_NAMES = {
    GREEN: "Green lamp", AMBER: "Amber lamp", RED: "Red lamp", LAMPS_DARK: "Lamps dark",
    WALK: "Walk", DONT_WALK: "Don't walk", PED_DARK: "Pedestrian signal dark",
}
# Where the indicators lie at 96 DPI (x, y, width, height in client pixels),
# the layout the artwork is drawn for.
RECTS_96 = {
    GREEN: (135, 302, 108, 108), AMBER: (137, 180, 108, 108), RED: (137, 60, 108, 108),
    LAMPS_DARK: (389, 333, 108, 108), WALK: (380, 325, 125, 124),
    DONT_WALK: (381, 325, 125, 125), PED_DARK: (381, 325, 125, 124),
}


class Failure(Exception):
    pass


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        # A UTF-8 locale whatever the caller's: Wine names Unix files in its
        # character set, and folders such as Schüler must have Unix names.
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")

    def start_session(self):
        # A session left by an earlier program may be tied to no display (or
        # another one): start this one under ours.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run([os.path.join(SCRIPTS, "wine-prefix.sh"), self.prefix], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_dpi(self, dpi):
        """The display scale (96 = 100 %), for a session started anew to use."""
        subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.start_session()

    def end_session(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def start(self, exe, args, cwd):
        return subprocess.Popen(["wine", exe] + args, env=self.env, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def run(self, exe, args, timeout=30):
        status, out, _ = self.run_with_errors(exe, args, timeout)
        return status, out

    def run_with_errors(self, exe, args, timeout=30):
        # The probe prints UTF-8, whatever this side's locale.
        done = subprocess.run(["wine", exe] + args, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, encoding="utf-8", errors="replace", timeout=timeout)
        return done.returncode, done.stdout.replace("\r", ""), done.stderr.replace("\r", "")


class Board:
    """The board's end of the line: a pseudo-terminal mapped as COM5 (or another)."""

    def __init__(self, prefix, number=COM_NUMBER):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        # No one keeps the terminal's own end open: when the program closes
        # it, this side sees the hang-up.
        os.close(slave)
        self.link = os.path.join(prefix, "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.path, self.link)

    def close(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None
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

    def drain(self):
        """Reads whatever the program has written and not yet been read, as a
        board that reads but never answers does."""
        while select.select([self.master], [], [], 0)[0]:
            try:
                if not os.read(self.master, 4096):
                    return
            except OSError:
                return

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
        self.program = None  # the brindel.exe the window belongs to, once started

    def call(self, *args):
        status, out, errors = self.wine.run_with_errors(self.probe, list(args))
        if status != 0 and self.program_runs():
            # Now and then (twice in some thirty full runs) a probe call has
            # failed under Wine with the program still running, and passed
            # when repeated. Such a call is tried once more, and said.
            first = self.failure_text(args, status, errors)
            time.sleep(0.5)
            status, out, errors = self.wine.run_with_errors(self.probe, list(args))
            if status == 0:
                print("NOTE %s; passed when retried" % first)
        if status != 0:
            raise Failure(self.failure_text(args, status, errors))
        return out

    def program_runs(self):
        return self.program is None or self.program.poll() is None

    def failure_text(self, args, status, errors):
        # What the probe said, and whether the program is gone (a crash).
        said = " | ".join(errors.splitlines()[-3:])
        fate = ""
        if self.program is not None:
            ended = self.program.poll()
            fate = "; the program still runs" if ended is None else "; the program ended with status %d" % ended
        return "window_probe %s: exit %d%s%s" % (" ".join(args), status, " (%s)" % said if said else "", fate)

    def wait(self):
        fields = dict(line.split("=", 1) for line in self.call("wait").splitlines() if "=" in line)
        return fields

    def state(self):
        fields = dict(line.split("=", 1) for line in self.call("state").splitlines() if "=" in line)
        shown = {int(x) for x in fields.get("shown", "").split(",") if x}
        return fields.get("status", ""), shown, int(fields.get("speed", "0")), int(fields.get("port", "-1"))

    def fields(self, *args):
        return dict(line.split("=", 1) for line in self.call(*args).splitlines() if "=" in line)

    def layout(self):
        fields = self.fields("layout")
        rects = {int(k[5:]): tuple(int(v) for v in value.split(","))
                 for k, value in fields.items() if k.startswith("rect.")}
        return int(fields["dpi"]), fields["client"], rects

    def pictures(self, exe):
        """Per visible indicator: (differing, compared, area) pixels against its bitmap."""
        result = {}
        for line in self.call("pictures", exe).splitlines():
            fields = dict(part.split("=", 1) for part in line.split() if "=" in part)
            if "picture" in fields:
                result[int(fields["picture"])] = (int(fields["differing"]), int(fields["compared"]),
                                                  int(fields["area"]))
        return result

    def capture(self, path, frame=False):
        """The client area (or whole window) as on the screen: (width, height, rows of RGB ints)."""
        self.call("capture", "Z:" + path.replace("/", "\\"), *(["frame"] if frame else []))
        return read_bmp(path)

    def wait_for(self, status=None, shown=None, timeout=5.0):
        end = time.monotonic() + timeout
        last = None
        while time.monotonic() < end:
            last = self.state()
            if (status is None or last[0] == status) and (shown is None or last[1] == shown):
                return last
            time.sleep(0.1)
        raise Failure("window never showed status=%r shown=%r; last %r" % (status, shown, last))


def read_bmp(path):
    """A 32-bit top-down BMP as window_probe writes it."""
    with open(path, "rb") as bmp:
        data = bmp.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    height = abs(height)
    rows = [struct.unpack_from("<%dI" % width, data, offset + 4 * width * y) for y in range(height)]
    return width, height, [[p & 0xFFFFFF for p in row] for row in rows]


def write_png(path, image):
    width, height, rows = image
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in row) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mul_div(a, b, c):
    """a * b / c rounded half away from zero, as the platform's MulDiv (positive values)."""
    return (a * b + c // 2) // c


def edge_points(rect):
    x, y, w, h = rect
    points = [(i, y) for i in range(x, x + w)] + [(i, y + h - 1) for i in range(x, x + w)]
    points += [(x, j) for j in range(y + 1, y + h - 1)] + [(x + w - 1, j) for j in range(y + 1, y + h - 1)]
    return points


def edge_difference(lit, dark, rect):
    """Mean and worst colour difference (0..255) along the inside of a
    picture's edges, between the window with the picture lit and dark."""
    total, worst, count = 0, 0, 0
    for x, y in edge_points(rect):
        a, b = lit[2][y][x], dark[2][y][x]
        d = max(abs(((a >> s) & 255) - ((b >> s) & 255)) for s in (0, 8, 16))
        total, worst, count = total + d, max(worst, d), count + 1
    return total / count, worst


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
    check(frame["caption"] == "Brindel", "caption %r at start" % frame["caption"])
    status, shown, speed, port = ctx.window.state()
    check(status == "", "status %r at start" % status)
    check(shown == SHOWN["A"], "pictures at start: %r" % shown)
    check(speed == 50 and port == 3, "speed %d, port index %d at start" % (speed, port))
    names = {int(k[5:]): v for k, v in ctx.window.fields("names").items() if k.startswith("name.")}
    check(names == PICTURE_NAMES, "the pictures' names for screen readers: %r" % names)
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


def case_polling(ctx):
    """RUN sends the speed, codes show their pictures, STOP closes, Enter ends."""
    program = ctx.start([])
    ctx.window.wait()
    ctx.run_on_com5()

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
        check(ctx.board.read_byte() == 75, "no speed byte after 'K'")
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


def case_settings_beyond_the_code_page(ctx):
    """Started in a folder whose name is beyond the ANSI code page
    ("Schüler\\Ампель"), with Kandrel.ini saved as Unicode: the file is read
    there (its COM5 reaches the board), and a port it names in such letters
    is named exactly in the "Com Error" box, the file's folder too."""
    folder = os.path.join(ctx.workdir, "Schüler", "Ампель")
    os.makedirs(folder)
    ini = os.path.join(folder, "Kandrel.ini")

    def write_settings(port):
        with open(ini, "wb") as settings:
            settings.write(b"\xff\xfe" + ("[Serial]\r\nSerPort=%s\r\n" % port).encode("utf-16-le"))

    try:
        write_settings("COM%d" % COM_NUMBER)
        program = ctx.start([], cwd=folder)
        ctx.window.wait()
        ctx.window.call("click", str(RUN))
        check(ctx.board.read_byte() == 50, "RUN did not reach the port named in Kandrel.ini in %r" % folder)
        ctx.window.wait_for(status="Target Connected")
        ctx.window.call("click", str(STOP))
        ctx.window.wait_for(status="Target Stopped!")

        port = "Порт-α"
        write_settings(port)
        ctx.window.call("click", str(RUN))
        box = wait_for_fields(ctx, "box", lambda f: True, what="the Com Error box")
        shown_folder = "Z:" + folder.replace("/", "\\")
        detail = ("%s: no such device. Is the adapter plugged in? The port is named by \"SerPort\" in %s\\Kandrel.ini, "
                  "which wins over the port chosen in the window." % (port, shown_folder))
        check(box["text"].endswith("||" + detail), "the box reads %r, not %r" % (box["text"], detail))
        ctx.window.call("box-ok")
        ctx.window.wait_for(status="Connection to Target Failed !")

        # Longer than the nine characters taken: the box names the whole
        # value and what was tried in its place.
        write_settings("COM1234567890")
        ctx.window.call("click", str(RUN))
        box = wait_for_fields(ctx, "box", lambda f: True, what="the Com Error box for a cut SerPort")
        detail = ("COM123456: no such device. Is the adapter plugged in? SerPort=COM1234567890 in %s\\Kandrel.ini is "
                  "longer than the 9 characters Brindel takes from it, so it tried \"COM123456\" instead. For a "
                  "longer name, map a COM name to it in [Ports] (Com9=COM1234567890) and write SerPort=Com9."
                  % shown_folder)
        check(box["text"].endswith("||" + detail), "the box reads %r, not %r" % (box["text"], detail))
        ctx.window.call("box-ok")
        ctx.window.wait_for(status="Connection to Target Failed !")
        ctx.window.call("key", "esc")
        check(wait_exit(program) == 0, "Esc did not end with status 0")
    finally:
        shutil.rmtree(os.path.join(ctx.workdir, "Schüler"), ignore_errors=True)


def case_demo(ctx):
    """--demo: the caption says so, and RUN makes the lamps cycle with no port at all."""
    program = ctx.start(["--demo"])
    caption = ctx.window.wait()["caption"]
    check(caption == "Brindel \u2014 demo board", "the demo's caption is %r" % caption)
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
    # The window has the activation and a control the focus again, so the
    # keyboard's Esc (not one posted to the window) closes it.
    focus = ctx.window.fields("focus")
    check(focus["foreground"] == "1" and focus["focus_in_window"] == "1",
          "after the box the window is not in front with the focus: %r" % focus)
    ctx.window.call("type", "esc")
    check(wait_exit(program) == 0, "Esc on the keyboard did not end with status 0 after the box")


def port_list(ctx):
    fields = {}
    items = []
    for line in ctx.window.call("items").splitlines():
        key, _, value = line.partition("=")
        if key == "item":
            items.append(value)
        else:
            fields[key] = value
    return items, int(fields["selected"]), int(fields["box"]), int(fields["dropped"])


def drop_down(ctx):
    ctx.window.call("drop")
    time.sleep(0.3)
    listed = port_list(ctx)
    ctx.window.call("undrop")
    return listed


def close_error_box(ctx):
    end = time.monotonic() + 10
    while time.monotonic() < end:
        status, _ = ctx.wine.run(ctx.args.probe, ["box"])
        if status == 0:
            ctx.window.call("box-ok")
            return
        time.sleep(0.2)
    raise Failure("no Com Error box")


SERIALCOMM = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"


def case_port_list(ctx):
    """A COM port past the eight, mapped in the prefix (a dosdevices link and
    its SERIALCOMM value), is listed when the list drops down, is picked, and
    RUN reaches the board behind it; pulled, it stays chosen and RUN gives the
    usual box; once another port is chosen it goes."""
    fixed = ["COM%d" % n for n in range(1, 9)]
    serialcomm = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
    board = Board(ctx.wine.prefix, 12)
    subprocess.run(["wine", "reg", "add", serialcomm, "/v", r"\Device\BrindelTest12", "/t", "REG_SZ",
                    "/d", "COM12", "/f"], env=ctx.wine.env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        program = ctx.start([])
        ctx.window.wait()
        items, selected, box, _ = port_list(ctx)
        check(items == fixed and selected == 3, "before a drop-down: %r, selected %d" % (items, selected))

        ctx.window.call("drop")
        time.sleep(0.3)
        items, selected, box, dropped = port_list(ctx)
        check(items[:8] == fixed and "COM12" in items[8:], "listed: %r" % items)
        check(selected == 3, "the drop-down changed the choice to %d" % selected)
        check(dropped >= box, "dropped list %d narrower than the box %d" % (dropped, box))
        ctx.window.call("undrop")

        ctx.window.call("choose", "COM12")
        if ctx.args.list_screenshot:
            # The screen, not the window: the dropped list is a window of its own.
            ctx.window.call("drop")
            x, y, w, h = (int(v) for v in ctx.window.wait()["frame"].split(","))
            time.sleep(0.5)  # let the last paint land
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                            ctx.args.list_screenshot], check=True)
            ctx.window.call("undrop")
        ctx.window.call("click", str(RUN))
        check(board.read_byte() == 50, "RUN did not reach the board on COM12")
        board.send("E")
        ctx.window.wait_for(status="Target responding!", shown=SHOWN["E"])
        ctx.window.call("click", str(STOP))
        ctx.window.wait_for(status="Target Stopped!")

        # Pulled: its link and its value go.
        board.close()
        subprocess.run(["wine", "reg", "delete", serialcomm, "/v", r"\Device\BrindelTest12", "/f"],
                       env=ctx.wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        items, selected, _, _ = drop_down(ctx)
        check(selected >= 8 and items[selected].startswith("COM12"),
              "the pulled port's choice was not kept: %r, selected %d" % (items, selected))
        ctx.window.call("click", str(RUN))
        close_error_box(ctx)
        ctx.window.wait_for(status="Connection to Target Failed !", timeout=3)

        ctx.window.call("choose", "COM4")
        items, selected, _, _ = drop_down(ctx)
        check(not any(item.startswith("COM12") for item in items), "COM12 still listed: %r" % items)
        check(selected == 3, "COM4 not selected: %d" % selected)
        ctx.window.call("key", "esc")
        check(wait_exit(program) == 0, "Esc did not end with status 0")
    finally:
        board.close()
        subprocess.run(["wine", "reg", "delete", serialcomm, "/v", r"\Device\BrindelTest12", "/f"],
                       env=ctx.wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


PORTS_CLASS = "{4D36E978-E325-11CE-BFC1-08002BE10318}"


class DescribedPort:
    """A COM port past the eight as Device Manager names it: its value in the
    system's map and a device of the Ports class with its friendly name, in
    the prefix's registry as Wine's setup API keeps them."""

    def __init__(self, wine, port, friendly):
        self.wine = wine
        self.map_value = r"\Device\BrindelTest" + port
        self.device = r"HKLM\System\CurrentControlSet\Enum\ROOT\PORTS\BrindelTest" + port
        self.reg("add", SERIALCOMM, "/v", self.map_value, "/t", "REG_SZ", "/d", port)
        self.reg("add", self.device, "/v", "ClassGUID", "/t", "REG_SZ", "/d", PORTS_CLASS)
        self.reg("add", self.device, "/v", "FriendlyName", "/t", "REG_SZ", "/d", "%s (%s)" % (friendly, port))
        self.reg("add", self.device + r"\Device Parameters", "/v", "PortName", "/t", "REG_SZ", "/d", port)

    def reg(self, *args, check=True):
        subprocess.run(["wine", "reg"] + list(args) + ["/f"], env=self.wine.env, check=check,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def remove(self):
        self.reg("delete", SERIALCOMM, "/v", self.map_value, check=False)
        self.reg("delete", self.device, check=False)


def port_box(ctx, port):
    """The closed box with the entry for this port chosen: what screen readers
    read, and the first and last columns its drawn text takes."""
    ctx.window.call("choose", port)
    time.sleep(0.3)  # let the box's paint land
    fields = ctx.window.fields("port-box")
    first, last = (int(v) for v in fields["ink"].split(","))
    return fields["text"], first, last


def case_port_box(ctx):
    """A port with a description, at 100 % and 200 %: the dropped list shows the
    whole line, the closed box the port's name alone (its text ends about one
    digit after that of "COM1", where the whole line would run to the box's
    edge), and screen readers read the whole line."""
    line = "COM13  USB-SERIAL CH340"
    described = None
    try:
        for dpi in (96, 192):
            if dpi != 96:
                ctx.wine.set_dpi(dpi)
            # After the session starts: the system's map lasts one session.
            described = DescribedPort(ctx.wine, "COM13", "USB-SERIAL CH340")
            program = ctx.start([])
            ctx.window.wait()
            items, _, _, _ = drop_down(ctx)
            check(line in items, "at %d DPI the list holds %r" % (dpi, items))
            _, fixed_first, fixed_last = port_box(ctx, "COM1")
            read, first, last = port_box(ctx, "COM13")
            check(read == line, "at %d DPI screen readers read %r" % (dpi, read))
            digit = (fixed_last - fixed_first) / 4.0  # "COM1" is four characters
            check(fixed_first >= 0 and first == fixed_first and fixed_last < last <= fixed_last + 2 * digit,
                  "at %d DPI the closed box's text takes columns %d..%d, \"COM1\" %d..%d"
                  % (dpi, first, last, fixed_first, fixed_last))
            if ctx.args.port_box_shots:
                write_png(os.path.join(ctx.args.port_box_shots, "port-box-%d.png" % dpi),
                          ctx.window.capture(os.path.join(ctx.workdir, "shot.bmp"), frame=True))
            ctx.window.call("key", "esc")
            check(wait_exit(program) == 0, "Esc did not end with status 0")
    finally:
        if described is not None:
            described.remove()
        ctx.wine.set_dpi(96)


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


def case_every_code(ctx):
    """Every code A..L: each visible indicator shows its bitmap pixel for pixel
    wherever no picture above it lies, and the pedestrian picture lies on top
    of the dark lamp panel, whole."""
    program = ctx.start([])
    ctx.window.wait()
    ctx.run_on_com5()
    for code in sorted(SHOWN):
        ctx.board.send(code)
        ctx.window.wait_for(status="Target responding!", shown=SHOWN[code])
        ctx.board.read_byte()
        time.sleep(0.3)  # let the pictures' paint land
        pictures = ctx.window.pictures(ctx.exe_path)
        check(set(pictures) == SHOWN[code], "code %s compared %r" % (code, sorted(pictures)))
        for picture, (differing, compared, area) in sorted(pictures.items()):
            check(differing == 0, "code %s: %d of %d pixels of picture %d differ from its bitmap"
                  % (code, differing, compared, picture))
            if picture != LAMPS_DARK:
                check(compared == area, "code %s: picture %d is covered (%d of %d pixels shown)"
                      % (code, picture, compared, area))
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end with status 0")


def case_scaled(ctx):
    """At 125, 150 and 200 %: the window lays out at its DPI, the lit lamps land
    on the housing (their edges match the dark picture's), and at 200 % every
    picture is the double-size drawing pixel for pixel."""
    try:
        for dpi in (120, 144, 192):
            ctx.wine.set_dpi(dpi)
            program = ctx.start([])
            ctx.window.wait()
            shown_dpi, client, rects = ctx.window.layout()
            check(shown_dpi == dpi, "the window runs at %d DPI, not %d" % (shown_dpi, dpi))
            want = "%dx%d" % (mul_div(524, dpi, 96), mul_div(496, dpi, 96))
            check(client == want, "at %d DPI the client area is %s, expected %s" % (dpi, client, want))
            for picture, rect in RECTS_96.items():
                scaled = tuple(mul_div(v, dpi, 96) for v in rect)
                check(rects[picture] == scaled, "at %d DPI picture %d lies at %r, expected %r"
                      % (dpi, picture, rects[picture], scaled))

            ctx.run_on_com5()
            shots = {}
            for code in "AELH":  # dark, green, red, amber
                ctx.board.send(code)
                ctx.window.wait_for(status="Target responding!", shown=SHOWN[code])
                ctx.board.read_byte()
                time.sleep(0.3)
                shots[code] = ctx.window.capture(os.path.join(ctx.workdir, "shot.bmp"))
                if dpi == 192:
                    for picture, (differing, compared, _) in ctx.window.pictures(ctx.exe_path).items():
                        check(differing == 0, "at 200 %% picture %d: %d of %d pixels differ from its "
                              "double-size drawing" % (picture, differing, compared))
            for code, lamp in (("E", GREEN), ("L", RED), ("H", AMBER)):
                mean, worst = edge_difference(shots[code], shots["A"], rects[lamp])
                # Exact where the scale is the art's. Elsewhere the smoothing of
                # a scaled drawing stays below these, and a lamp one pixel off
                # its place (or more) goes above them.
                limit = (0, 0) if dpi in (96, 192) else (3.0, 72)
                check(mean <= limit[0] and worst <= limit[1],
                      "at %d DPI lamp %d does not land on the housing: edge differs by %.1f on "
                      "average, %d at worst" % (dpi, lamp, mean, worst))
            if ctx.args.scaled_shots:
                ctx.board.send("K")
                ctx.window.wait_for(shown=SHOWN["K"])
                ctx.board.read_byte()
                time.sleep(0.3)
                write_png(os.path.join(ctx.args.scaled_shots, "brindel-%d.png" % dpi),
                          ctx.window.capture(os.path.join(ctx.workdir, "shot.bmp"), frame=True))
            ctx.window.call("key", "esc")
            check(wait_exit(program) == 0, "Esc did not end with status 0")
    finally:
        ctx.wine.set_dpi(96)


STATUS_TEXTS = ("Target Connected", "Connection to Target Failed !", "Target responding!",
                "Target NOT responding!", "Target Stopped!")


def case_status_line(ctx):
    """At 100, 125, 150 and 200 %, each status text as the screen shows it in
    the status line: the lines it takes at 100 % (one for the three short
    ones), and whole: its ink stops short of the control's right and bottom
    edges, where a cut text would run into them."""
    at_100 = {}
    try:
        for dpi in (96, 120, 144, 192):
            ctx.wine.set_dpi(dpi)
            program = ctx.start([])
            ctx.window.wait()
            for text in STATUS_TEXTS:
                shown = ctx.window.fields("status-lines", text)
                lines, right, bottom = int(shown["lines"]), int(shown["right"]), int(shown["bottom"])
                width, height = (int(v) for v in shown["size"].split("x"))
                at_100.setdefault(text, lines)
                check(lines == at_100[text], "at %d DPI %r takes %d lines, at 100 %% %d"
                      % (dpi, text, lines, at_100[text]))
                check(0 <= right < width - 1 and 0 <= bottom < height - 1,
                      "at %d DPI %r is cut: ink to %d, %d in %dx%d" % (dpi, text, right, bottom, width, height))
                if ctx.args.status_shots and dpi == 192 and text in ("Connection to Target Failed !",
                                                                     "Target responding!"):
                    name = "failed" if "Failed" in text else "responding"
                    write_png(os.path.join(ctx.args.status_shots, "status-192-%s.png" % name),
                              ctx.window.capture(os.path.join(ctx.workdir, "shot.bmp"), frame=True))
            ctx.window.call("key", "esc")
            check(wait_exit(program) == 0, "Esc did not end with status 0")
        for text in ("Target Connected", "Target responding!", "Target Stopped!"):
            check(at_100[text] == 1, "at 100 %% %r takes %d lines" % (text, at_100[text]))
    finally:
        ctx.wine.set_dpi(96)


def case_dropped_file(ctx):
    """A file dropped onto the program, or any word that is no option: the window starts anyway."""
    program = ctx.start(["Z:\\tmp\\lesson notes.txt", "COM3"])
    ctx.window.wait()
    status, shown, speed, port = ctx.window.state()
    check(shown == SHOWN["A"] and port == 3, "started as %r, port index %d" % (shown, port))
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


# The menu's entries by place; their texts are checked in-process (win32_ui_tests),
# since Wine keeps a menu's items where another process cannot read them.
(MENU_RUN, MENU_STOP, MENU_TIMELINE, MENU_SAVE_SESSION, MENU_PROGRAM, MENU_PROGRAM_FILE, MENU_TRY_SIMULATED,
 MENU_ABOUT) = range(8)
POLLING = ("Target Connected", "Target NOT responding!", "Target responding!")


def wait_for_fields(ctx, command, condition, timeout=10.0, what=None, args=()):
    """The probe's fields once condition holds for them; fails naming what was last seen."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        status, out, errors = ctx.wine.run_with_errors(ctx.args.probe, [command] + list(args))
        if status == 0:
            last = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
            if condition(last):
                return last
        elif status == 3:  # the window is there but does not answer
            raise Failure("%s: %s" % (what or command, errors.strip()))
        time.sleep(0.2)
    raise Failure("%s never came; last %r" % (what or command, last))


def open_menu(ctx, how):
    if how == "right click":
        ctx.window.call("rclick")
    else:
        ctx.window.call("keys", how)
    end = time.monotonic() + 5
    while time.monotonic() < end:
        if ctx.wine.run(ctx.args.probe, ["menu"])[0] == 0:
            return
        time.sleep(0.2)
    raise Failure("%s opened no menu" % how)


def close_menu(ctx):
    ctx.window.call("type", "esc")
    end = time.monotonic() + 5
    while ctx.wine.run(ctx.args.probe, ["menu"])[0] == 0:
        check(time.monotonic() < end, "the menu stayed open after Esc")
        time.sleep(0.2)


class AnsweringBoard:
    """The board as the firmware behaves: each speed byte the program writes
    is answered with the next code of a cycle, at once. Keeps the speed bytes
    it read and the codes it sent, in order."""

    def __init__(self, board, cycle):
        self.board = board
        self.cycle = cycle
        self.sent = []
        self.speeds = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            if not select.select([self.board.master], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(self.board.master, 64)
            except OSError:  # the program has closed the port
                time.sleep(0.05)
                continue
            for speed in data:
                self.speeds.append(speed)
                code = self.cycle[len(self.sent) % len(self.cycle)]
                self.sent.append(code)
                os.write(self.board.master, code.encode())

    def end(self):
        self.stop.set()
        self.thread.join(timeout=5)


# A cycle with a conflict in it: green for the vehicles while the pedestrians
# see walk ('F') for half a second, which the checker calls a fault (rule C1).
SESSION_CYCLE = "E" * 10 + "F" * 5 + "H" * 30 + "K" * 10 + "L" * 20 + "K" * 10
LAMP_COLUMN = ("dark", "green", "amber", "red")
PEDESTRIAN_COLUMN = ("dark", "dont_walk", "walk")
RECORDING_HEADER = "elapsed_ms,time,byte,code,lamp,pedestrian,status,speed"
ISO_LOCAL_MS = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z)$")


def poll_for_seconds(ctx, seconds):
    """RUN on COM5 against the answering board for this long, then STOP; the board's record."""
    ctx.board.drain()  # what earlier cases left unread: it answers only this program's bytes
    board = AnsweringBoard(ctx.board, SESSION_CYCLE)
    try:
        ctx.select_com5()
        ctx.window.call("click", str(RUN))
        ctx.window.wait_for(status="Target responding!", timeout=10)
        time.sleep(seconds)
        ctx.window.call("click", str(STOP))
        ctx.window.wait_for(status="Target Stopped!")
    finally:
        board.end()
    return board


def save_through_chooser(ctx, title, path, what):
    """Types path into the file chooser titled title, as a user would, and waits for the file."""
    wait_for_fields(ctx, "save-as", lambda f: True, what="the chooser %r for %s" % (title, what),
                    args=[title, "Z:" + path.replace("/", "\\")])
    end = time.monotonic() + 10
    while not os.path.exists(path):
        check(time.monotonic() < end, "%s: nothing saved at %s" % (what, path))
        time.sleep(0.2)
    time.sleep(0.5)  # let the writer close it


def check_session_rows(text, board):
    """The CSV's header and rows against what the board sent."""
    lines = text.split("\n")
    check(lines[0] == RECORDING_HEADER, "the header reads %r" % lines[0])
    check(lines[-1] == "", "the file does not end with a line end")
    rows = list(csv.reader(io.StringIO("\n".join(lines[1:]))))
    check(len(rows) >= 30, "only %d rows for seconds of polling" % len(rows))
    short = [row for row in rows if len(row) != 8]
    check(not short, "a row without its 8 fields: %r" % short[:1])
    elapsed = [int(row[0]) for row in rows]
    steps = sorted(b - a for a, b in zip(elapsed, elapsed[1:]))
    check(steps[0] > 0, "elapsed_ms does not rise at every row: %r" % elapsed[:20])
    median = steps[len(steps) // 2]
    check(80 <= median <= 130, "elapsed_ms rises by %d ms a row (median), not about 100" % median)
    bad_time = next((row[1] for row in rows if not ISO_LOCAL_MS.match(row[1])), None)
    check(bad_time is None, "a time that is not ISO 8601 local with ms: %r" % bad_time)
    # Every byte as the board sent it, in its order, two hex digits.
    read = [row[2] for row in rows if row[2]]
    check(len(rows) - len(read) <= 1, "%d polls read nothing from a board that always answers" %
          (len(rows) - len(read)))
    sent = ["%02X" % ord(code) for code in board.sent[:len(read)]]
    check([b.upper() for b in read] == sent, "the bytes %r are not those sent %r" % (read[:20], sent[:20]))
    for row in rows:
        if not row[2]:
            continue
        code = chr(int(row[2], 16))
        index = ord(code) - ord("A")
        check(row[3] == code, "byte %s has the code %r" % (row[2], row[3]))
        check((row[4], row[5]) == (LAMP_COLUMN[index // 3], PEDESTRIAN_COLUMN[index % 3]),
              "code %s shows %s/%s" % (code, row[4], row[5]))
        check(row[7] == "50", "the speed sent back reads %r" % row[7])
    statuses = [row[6] for row in rows]
    check(set(statuses) <= {"Target Connected", "Target responding!"}, "statuses %r" % sorted(set(statuses)))
    check(statuses[-1] == "Target responding!" and statuses.count("Target responding!") >= len(rows) - 1,
          "statuses %r" % statuses[:5])
    return rows


def case_save_session(ctx):
    """"Save the session..." from the menu: a few seconds against a board
    that answers every poll, then the file chooser given a path as a user
    types it; the CSV holds every poll with the bytes the board sent, and
    brindel.com --check finds the conflict the board showed."""
    program = ctx.start([])
    ctx.window.wait()
    board = poll_for_seconds(ctx, 5)
    path = os.path.join(ctx.workdir, "lesson one", "session.csv")
    os.makedirs(os.path.dirname(path))
    open_menu(ctx, "right click")
    ctx.window.call("menu-pick", str(MENU_SAVE_SESSION))
    save_through_chooser(ctx, "Save the session as CSV", path, "Save the session")
    with open(path, newline="") as saved:
        text = saved.read()
    rows = check_session_rows(text, board)

    status, out = ctx.wine.run(os.path.join(os.path.dirname(ctx.args.exe), "brindel.com"),
                               ["--check", "Z:" + path.replace("/", "\\")])
    check(status == 1, "brindel.com --check gave %d, not 1 for a fault: %r" % (status, out))
    lines = out.strip().split("\n")
    check(any(line.startswith("fault: ") and line.endswith("(rule C1)") for line in lines),
          "--check names no conflict: %r" % out)
    check(re.search(r": [1-9]\d* faults?, \d+ warnings? in %d polls over " % len(rows), lines[-1]) is not None,
          "--check's summary reads %r (%d rows saved)" % (lines[-1], len(rows)))
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


def read_png(path):
    """Width, height and rows of RGB ints of an 8-bit RGB PNG with unfiltered rows, its chunks' CRCs checked."""
    with open(path, "rb") as png:
        data = png.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    offset, idat, header = 8, b"", None
    while offset < len(data):
        length, = struct.unpack_from(">I", data, offset)
        kind = data[offset + 4:offset + 8]
        body = data[offset + 8:offset + 8 + length]
        crc, = struct.unpack_from(">I", data, offset + 8 + length)
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "the PNG's %r chunk has a bad CRC" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour = header[:4]
    check((depth, colour) == (8, 2), "the PNG is not 8-bit RGB: %r" % (header,))
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    check(len(raw) == stride * height, "the PNG's data is %d bytes for %dx%d" % (len(raw), width, height))
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        check(line[0] == 0, "row %d is filtered" % y)
        rows.append([(line[1 + 3 * x] << 16) | (line[2 + 3 * x] << 8) | line[3 + 3 * x] for x in range(width)])
    return width, height, rows


# The phases' fills in the timeline's drawing.
TIMELINE_FILLS = {"green": 0x1FA33A, "amber": 0xF2A900, "red": 0xD1241C, "walk": 0xE8F4FF, "dont_walk": 0xE06A1C}


def case_timeline_png(ctx):
    """The timeline window (F7) after seconds of polling: "Save timeline as
    PNG..." through its chooser writes a PNG of the drawing, as wide and
    high as the window holds it, with every phase the board showed in it."""
    program = ctx.start([])
    ctx.window.wait()
    ctx.window.call("keys", "f7")
    window = wait_for_fields(ctx, "timeline", lambda f: True, what="the timeline window")
    client_width, client_height = (int(v) for v in window["client"].split("x"))
    # The whole cycle at least once; for the README's picture, a few times.
    poll_for_seconds(ctx, 30 if ctx.args.timeline_screenshot else 9)
    path = os.path.join(ctx.workdir, "timeline.png")
    ctx.window.call("timeline-button", "Save timeline as PNG")
    save_through_chooser(ctx, "Save timeline as PNG", path, "Save timeline as PNG")
    width, height, rows = read_png(path)
    check(client_width // 2 < width <= client_width and client_height // 3 < height <= client_height,
          "a %dx%d PNG from a %dx%d window" % (width, height, client_width, client_height))
    counts = {name: sum(row.count(colour) for row in rows) for name, colour in TIMELINE_FILLS.items()}
    missing = [name for name, count in counts.items() if count < 50]
    check(not missing, "the PNG shows no %s (pixels of each fill: %r)" % (", ".join(missing), counts))
    if ctx.args.timeline_screenshot:
        x, y, w, h = (int(v) for v in ctx.window.fields("timeline")["frame"].split(","))
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                        ctx.args.timeline_screenshot], check=True)
    ctx.window.call("timeline-close")
    end = time.monotonic() + 5
    while ctx.wine.run(ctx.args.probe, ["timeline"])[0] == 0:
        check(time.monotonic() < end, "the timeline window stayed open")
        time.sleep(0.2)
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


def case_menu_and_keys(ctx):
    """Right click, the Menu key and Shift+F10 open the menu, which names the
    port RUN would open; F5 runs and Shift+F5 stops wherever the focus is; the
    menu's About box names the licence and the firmware's folder."""
    program = ctx.start([])
    ctx.window.wait()
    for how in ("right click", "apps", "shift+f10"):
        open_menu(ctx, how)
        close_menu(ctx)
    check(ctx.window.state()[0] == "", "opening the menu touched polling")

    ctx.select_com5()
    # Run and Stop from the menu.
    open_menu(ctx, "right click")
    ctx.window.call("menu-pick", str(MENU_RUN))
    check(ctx.board.read_byte() == 50, "the menu's Run did not RUN (no speed byte)")
    # Connected, or (Wine's probe calls being slow) already past 50 silent ticks.
    check(ctx.window.state()[0] in POLLING, "status after the menu's Run: %r" % ctx.window.state()[0])
    open_menu(ctx, "shift+f10")
    ctx.window.call("menu-pick", str(MENU_STOP))
    ctx.window.wait_for(status="Target Stopped!")
    check(ctx.board.program_has_closed(), "the menu's Stop left the port open")

    ctx.window.call("keys", "f5")
    check(ctx.board.read_byte() == 50, "F5 did not RUN (no speed byte)")
    check(ctx.window.state()[0] in POLLING, "status after F5: %r" % ctx.window.state()[0])
    ctx.window.call("keys", "shift+f5")
    ctx.window.wait_for(status="Target Stopped!")
    check(ctx.board.program_has_closed(), "Shift+F5 left the port open")

    open_menu(ctx, "right click")
    ctx.window.call("menu-pick", str(MENU_ABOUT))
    about = wait_for_fields(ctx, "about", lambda f: True, what="the About box")
    check(about["text"].startswith("Brindel 1.0.0.1|"), "About reads %r" % about["text"])
    check("GPL-3.0-or-later" in about["text"] and "README" in about["text"], "About reads %r" % about["text"])
    # The folder on a line of its own that cannot break, whole at this length.
    check(about["folder"].endswith("\\") and ":\\" in about["folder"], "About names no folder: %r" % about)
    check(about["folder_lines"] == "1", "About's folder may break over %s lines" % about["folder_lines"])
    check(about["folder_whole"] == "1", "About's folder %r does not fit its line" % about["folder"])
    check(about["owner"] == "1", "the About box is not owned by the window")

    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


def case_program_board(ctx):
    """Programming from the menu against a line where nothing answers: while
    polling runs the window asks first (Cancel leaves it polling, OK stops
    it); the progress window is modal to the main window, says what it tries
    at both speeds and ends with no bootloader on COM5, then Close."""
    ctx.board.drain()  # what earlier cases left unread
    program = ctx.start([])
    ctx.window.wait()
    ctx.run_on_com5()

    for answer in ("cancel", "ok"):
        open_menu(ctx, "right click")
        ctx.window.call("menu-pick", str(MENU_PROGRAM))
        question = wait_for_fields(ctx, "question", lambda f: True, what="the question before programming")
        check("COM5" in question["text"], "the question reads %r" % question["text"])
        check(ctx.window.state()[0] in POLLING, "polling stopped before the answer")
        ctx.window.call("answer", answer)
        if answer == "cancel":
            time.sleep(0.5)
            check(ctx.wine.run(ctx.args.probe, ["progress"])[0] != 0, "Cancel still opened the progress window")
            ctx.board.send("E")
            ctx.window.wait_for(status="Target responding!", shown=SHOWN["E"])
            check(ctx.board.read_byte() == 50, "polling did not go on after Cancel")

    seen = set()
    shot = None

    def finished(fields):
        nonlocal shot
        ctx.board.drain()
        seen.add(fields["doing"])
        if shot is None and ctx.args.program_screenshot and "57600" in fields["doing"]:
            shot = ctx.args.program_screenshot
            subprocess.run(["import", "-window", "root", shot], check=True)
        return fields["button"] == "Close"

    progress = wait_for_fields(ctx, "progress", finished, timeout=60, what="the end of programming")
    check(ctx.window.state()[0] == "Target Stopped!", "OK did not stop polling first")
    check(progress["owner"] == "main" and progress["main_enabled"] == "0",
          "the progress window is not modal to the main window: %r" % progress)
    check(any("115200" in d for d in seen) and any("57600" in d for d in seen),
          "it did not say it tried both speeds: %r" % sorted(seen))
    check(progress["result"].startswith("No bootloader answered on") and "COM5" in progress["result"].upper(),
          "result %r" % progress["result"])
    check_no_bootloader_words(progress)
    check(progress["bar"].startswith("0/"), "the bar moved with nothing written: %r" % progress["bar"])
    ctx.window.call("progress-button")
    wait_for_fields(ctx, "focus", lambda f: ctx.wine.run(ctx.args.probe, ["progress"])[0] != 0,
                    what="the progress window to close")
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


NO_BOOTLOADER_ADVICE = ("Check that this is the board's port and that no other program is using it, then try again; "
                        "pressing the board's reset button just before can help. An Arduino Uno or Nano takes a new "
                        "program only through its bootloader, the small program that comes on its chip.")


def check_no_bootloader_words(progress):
    """Headed by what happened to the board, not by a "Stopped." the user did
    not do; the advice in plain words that hold for any port."""
    check(progress["doing"] == "The board was not programmed.", "the heading reads %r" % progress["doing"])
    # The probe gives the result on one line, its line breaks as "|".
    check(progress["result"].replace(" |", "|").endswith("|" + NO_BOOTLOADER_ADVICE),
          "the advice reads %r" % progress["result"])


def case_program_board_alone(ctx):
    """brindel.exe --program-board COM5: the progress window alone, no main
    window; with nothing answering, Close ends the program with a status other than 0."""
    ctx.board.drain()
    program = ctx.start(["--program-board", "COM5"])

    def finished(fields):
        ctx.board.drain()
        return fields["button"] == "Close"
    progress = wait_for_fields(ctx, "progress", finished, timeout=60,
                               what="the end of programming")
    check(progress["owner"] == "none", "the progress window has an owner: %r" % progress)
    check(ctx.wine.run(ctx.args.probe, ["state"])[0] != 0, "a main window came up as well")
    check(progress["result"].startswith("No bootloader answered on"), "result %r" % progress["result"])
    check_no_bootloader_words(progress)
    ctx.window.call("progress-button")
    status = wait_exit(program)
    check(status != 0, "a failed programming ended with status 0")


def case_about_long_folder(ctx):
    """Installed in a folder far wider than the About box, the program still
    names it on one line that cannot break: its middle gives way to an
    ellipsis, and the control's text is the whole path."""
    folder = os.path.join(ctx.workdir, "Brindel for the physics lab of the secondary school",
                          "another folder with a long name", "and one more")
    os.makedirs(folder)
    exe = os.path.join(folder, "brindel.exe")
    shutil.copy(ctx.args.exe, exe)
    program = ctx.wine.start(exe, [], ctx.workdir)
    ctx.window.program = program
    ctx.window.wait()
    open_menu(ctx, "right click")
    ctx.window.call("menu-pick", str(MENU_ABOUT))
    about = wait_for_fields(ctx, "about", lambda f: True, what="the About box")
    check(about["folder"].endswith("\\and one more\\") and about["folder"].startswith("Z:\\"),
          "About names %r" % about["folder"])
    check(about["folder_lines"] == "1", "About's long folder may break over %s lines" % about["folder_lines"])
    check(about["folder_whole"] == "0", "the long folder fits the About box: the case tests nothing")
    ctx.window.call("key", "esc")
    check(wait_exit(program) == 0, "Esc did not end the program with status 0")


def case_console_companion(ctx):
    """brindel.com, which a prompt runs for "brindel", hands the window to
    brindel.exe beside it with the arguments as typed, and returns 0 at once,
    as typing brindel.exe does: "brindel --demo" opens the demo's window,
    which is still up once the prompt is back."""
    companion = ctx.wine.start(os.path.join(os.path.dirname(ctx.args.exe), "brindel.com"), ["--demo"], ctx.workdir)
    check(wait_exit(companion, timeout=20) == 0, "brindel.com --demo did not end with status 0")
    caption = ctx.window.wait()["caption"]
    check(caption == "Brindel \u2014 demo board", "the window brindel.com opened has the caption %r" % caption)
    ctx.window.call("key", "enter")
    end = time.monotonic() + 10
    while ctx.wine.run(ctx.args.probe, ["state"])[0] == 0:
        check(time.monotonic() < end, "Enter did not close the window brindel.com opened")
        time.sleep(0.2)


CASES = {
    "start_state": case_start_state,
    "polling": case_polling,
    "esc_while_polling": case_esc_while_polling,
    "settings_file": case_settings_file,
    "settings_beyond_the_code_page": case_settings_beyond_the_code_page,
    "failure_box": case_failure_box,
    "text_in_a_box": case_text_in_a_box,
    "dropped_file": case_dropped_file,
    "demo": case_demo,
    "port_list": case_port_list,
    "port_box": case_port_box,
    "every_code": case_every_code,
    "scaled": case_scaled,
    "status_line": case_status_line,
    "menu_and_keys": case_menu_and_keys,
    "save_session": case_save_session,
    "timeline_png": case_timeline_png,
    "about_long_folder": case_about_long_folder,
    "console_companion": case_console_companion,
    "program_board": case_program_board,
    "program_board_alone": case_program_board_alone,
}


class Context:
    def __init__(self, args, wine, board, workdir):
        self.args = args
        self.wine = wine
        self.board = board
        self.workdir = workdir
        self.window = Window(wine, args.probe)
        self.screenshot = args.screenshot
        self.exe_path = "Z:" + args.exe.replace("/", "\\")

    def start(self, extra, cwd=None):
        self.window.program = self.wine.start(self.args.exe, extra, cwd or self.workdir)
        return self.window.program

    def select_com5(self):
        # As a user would: pick "COM5" in the list (the window hears CBN_SELCHANGE).
        self.window.call("select", str(COM_INDEX))
        check(self.window.state()[3] == COM_INDEX, "COM5 was not selected")

    def run_on_com5(self):
        """RUN on COM5: the speed byte 50 arrives and the window is connected."""
        self.select_com5()
        self.window.call("click", str(RUN))
        check(self.board.read_byte() == 50, "RUN did not send the speed byte 50")
        self.window.wait_for(status="Target Connected")

    def take_screenshot(self):
        time.sleep(0.5)  # let the last paint land
        write_png(self.screenshot, self.window.capture(os.path.join(self.workdir, "shot.bmp"), frame=True))


def window_test_arguments():
    """The arguments every test of the window under Wine takes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--prefix", required=True)
    return parser


def parse_with_a_display(parser, name):
    """The arguments with the programs' paths made absolute; None, said why,
    where no X display is there to show the window on."""
    args = parser.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.probe = os.path.abspath(args.probe)
    if not os.environ.get("DISPLAY"):
        print("%s: no DISPLAY; run it under xvfb-run -a" % name, file=sys.stderr)
        return None
    return args


def main():
    parser = window_test_arguments()
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    parser.add_argument("--screenshot")
    parser.add_argument("--scaled-shots", help="folder for screenshots at 125, 150 and 200 %%")
    parser.add_argument("--list-screenshot", help="the screen with the port list dropped down")
    parser.add_argument("--status-shots", help="folder for the window at 200 %% with the long status texts")
    parser.add_argument("--port-box-shots",
                        help="folder for the window with a described port chosen, at 100 and 200 %%")
    parser.add_argument("--program-screenshot", help="the screen while the board is programmed")
    parser.add_argument("--timeline-screenshot", help="the timeline window after seconds of polling")
    args = parse_with_a_display(parser, "window_test")
    if args is None:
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
