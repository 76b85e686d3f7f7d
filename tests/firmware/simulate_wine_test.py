#!/usr/bin/env python3
"""brindel.exe --simulate under Wine and an X server: the firmware runs on the
simulated chip inside the program, which the window polls as a board. The
caption names the file, the chip's panel beside the window shows its LEDs,
and the lamps go through the chip's LED states in the chip's order. A
firmware that loops sending nothing is said in the panel's words within its
5 s, and one that stops the chip at once, while the window answers and STOP
still stops. The menu's "Try a firmware
on the simulated board" opens the file chooser and runs the file chosen.

Usage: simulate_wine_test.py --exe brindel.exe --probe window_probe.exe --prefix DIR
                             --case firmware|hang|stops|menu|dpi --hex FILE.hex [--shot FILE.png]
Run it with DISPLAY set (xvfb-run -a). Exit status 0 when it passes.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "win32"))
import window_test as win  # noqa: E402  (the Wine session and the window probe)

SLIDER = 25   # 1196 ms phases: hundreds of looks at each through the probe
WATCH_S = 14  # the dark phase and two rounds of the plan
SILENCE_S = 5
CAPTION = "Brindel \u2014 simulated ATmega328P running %s"
# Where the menu's entry is (window_test.py has the others).
MENU_TRY_SIMULATED = win.MENU_TRY_SIMULATED


def lamps_of_leds(leds):
    """The window's pictures for the chip's LEDs ("10001": red to don't walk)."""
    red, amber, green, walk, dont_walk = (c == "1" for c in leds)
    shown = {p for p, on in ((win.GREEN, green), (win.AMBER, amber), (win.RED, red), (win.WALK, walk),
                             (win.DONT_WALK, dont_walk)) if on}
    if not (green or amber or red):
        shown.add(win.LAMPS_DARK)
    if not (walk or dont_walk):
        shown.add(win.PED_DARK)
    return shown


def wine_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start(args, wine, hex_file, workdir, extra=None):
    name = os.path.basename(hex_file)
    wine.env["BRINDEL_PROBE_CAPTION"] = CAPTION % name
    window = win.Window(wine, args.probe)
    program = wine.start(args.exe, (extra or []) + ["--simulate", wine_path(hex_file)], workdir)
    window.program = program
    fields = window.wait()
    win.check(fields.get("caption") == CAPTION % name, "caption %r" % fields.get("caption"))
    return window, program


def chip_panel(window):
    fields = window.fields("chip")
    return fields


def check_beside(window, when):
    """The panel's frame once it lies beside the window's, at its top: right
    of it, or left where the screen ends first."""
    end = time.monotonic() + 3
    while True:
        frame = [int(v) for v in window.wait()["frame"].split(",")]
        panel = [int(v) for v in chip_panel(window)["frame"].split(",")]
        right = panel[0] >= frame[0] + frame[2]
        left = panel[0] + panel[2] <= frame[0]
        if (right or left) and panel[1] == frame[1]:
            return panel
        win.check(time.monotonic() < end, "%s the panel is not beside the window: %r %r" % (when, frame, panel))
        time.sleep(0.2)


def follow(args, window):
    """RUN, then the lamps and the chip's LEDs as the probe watched them."""
    window.call("slider", str(SLIDER))
    window.call("click", str(win.RUN))
    shown = []      # the window's lamps while responding, each change once
    chip = [lamps_of_leds("00000")]  # the chip's, from its reset (all dark)
    for line in window.call("watch", str(WATCH_S * 1000)).splitlines():
        look = re.match(r"at=\d+ status=(.*) shown=([\d,]*) leds=([01]{5})$", line.strip())
        if not look:
            continue
        lit = lamps_of_leds(look.group(3))
        if chip[-1] != lit:
            chip.append(lit)
        lamps = {int(x) for x in look.group(2).split(",") if x}
        if look.group(1) == "Target responding!" and (not shown or shown[-1] != lamps):
            shown.append(lamps)
    return shown, chip


def case_firmware(args, wine, workdir):
    """The lamps follow the chip: every state the window shows is one the
    chip lit, in the chip's order, and the lamps move through the plan."""
    window, program = start(args, wine, args.hex, workdir)
    panel = chip_panel(window)
    win.check(panel.get("file") == "ATmega328P running %s" % os.path.basename(args.hex), "panel %r" % panel)
    check_beside(window, "at the start")
    shown, chip = follow(args, window)
    if args.shot and shutil.which("import"):
        # The whole screen, both windows, from the X server (ImageMagick's import).
        subprocess.run(["import", "-window", "root", args.shot], env=wine.env, check=False)
    panel = chip_panel(window)
    win.check(panel.get("warning") == "", "the panel warns of a firmware that answers: %r" % panel.get("warning"))
    window.call("click", str(win.STOP))
    window.wait_for(status="Target Stopped!")
    window.call("key", "esc")
    win.check(win.wait_exit(program) == 0, "the window did not end with status 0")
    print("window showed %d states, the chip lit %d" % (len(shown), len(chip)))
    win.check(len(shown) >= 6, "the lamps moved through %d states only" % len(shown))
    at = 0
    for i, lamps in enumerate(shown):
        while at < len(chip) and chip[at] != lamps:
            at += 1
        win.check(at < len(chip), "the window's state %d %r is not one the chip lit next" % (i, sorted(lamps)))


def told_in_panel(window, within):
    """The panel's words once it has some, and how long after now they came."""
    started = time.monotonic()
    warning = ""
    while time.monotonic() < started + within and not warning:
        warning = chip_panel(window).get("warning", "")
        if not warning:
            time.sleep(0.3)
    return warning, time.monotonic() - started


def case_hang(args, wine, workdir):
    """A firmware that loops sending nothing: the panel says so within its
    5 s, the status line gives up, the window answers and STOP stops."""
    window, program = start(args, wine, args.hex, workdir)
    window.call("click", str(win.RUN))
    warning, waited = told_in_panel(window, SILENCE_S + 10)
    win.check(warning.startswith("The simulated chip has sent nothing for "), "panel's words: %r" % warning)
    win.check(waited >= SILENCE_S - 1, "the silence was told after %.1f s" % waited)
    # The status line gives up after its 50 ticks without an answer, about as soon.
    window.wait_for(status="Target NOT responding!", timeout=5)
    window.call("click", str(win.STOP))
    window.wait_for(status="Target Stopped!")
    win.check(chip_panel(window).get("warning", "x") == "", "the silence is still told after STOP")
    window.call("key", "esc")
    win.check(win.wait_exit(program) == 0, "the window did not end with status 0")
    print("told after %.1f s: %s" % (waited, warning))


def case_stops(args, wine, workdir):
    """A firmware that stops the chip (interrupts off, then sleep): the panel
    says so at once, with or without polling, and STOP stops."""
    window, program = start(args, wine, args.hex, workdir)
    window.call("click", str(win.RUN))
    warning, waited = told_in_panel(window, SILENCE_S)
    win.check(warning == "The simulated chip has stopped: the firmware stopped.", "panel's words: %r" % warning)
    window.call("click", str(win.STOP))
    window.wait_for(status="Target Stopped!")
    win.check(chip_panel(window).get("warning") == warning, "the stop is no longer told after STOP")
    window.call("key", "esc")
    win.check(win.wait_exit(program) == 0, "the window did not end with status 0")
    print("told after %.1f s: %s" % (waited, warning))


def case_menu(args, wine, workdir):
    """The menu's entry opens the file chooser, and the file chosen runs."""
    window = win.Window(wine, args.probe)
    program = wine.start(args.exe, [], workdir)
    window.program = program
    window.wait()
    window.call("rclick")
    end = time.monotonic() + 5
    while wine.run(args.probe, ["menu"])[0] != 0:
        win.check(time.monotonic() < end, "no menu opened")
        time.sleep(0.2)
    window.call("menu-pick", str(MENU_TRY_SIMULATED))
    end = time.monotonic() + 20
    while wine.run(args.probe, ["open-file", wine_path(args.hex)])[0] != 0:
        win.check(time.monotonic() < end, "no Open dialog for the file")
        time.sleep(0.3)
    name = os.path.basename(args.hex)
    wine.env["BRINDEL_PROBE_CAPTION"] = CAPTION % name
    end = time.monotonic() + 10
    while wine.run(args.probe, ["chip"])[0] != 0:
        win.check(time.monotonic() < end, "no chip panel after the file was chosen")
        time.sleep(0.3)
    win.check(window.wait().get("caption") == CAPTION % name, "caption after the menu")
    window.call("click", str(win.RUN))
    window.wait_for(status="Target responding!", timeout=10)
    window.call("click", str(win.STOP))
    window.wait_for(status="Target Stopped!")
    window.call("key", "esc")
    win.check(win.wait_exit(program) == 0, "the window did not end with status 0")


def case_dpi(args, wine, workdir):
    """At 150 % the chip's panel is laid out half as large again, and stays
    beside the window."""
    widths = {}
    try:
        for dpi in (96, 144):
            wine.set_dpi(dpi)
            window, program = start(args, wine, args.hex, workdir)
            widths[dpi] = check_beside(window, "at %d DPI" % dpi)[2]
            window.call("key", "esc")
            win.check(win.wait_exit(program) == 0, "the window did not end with status 0")
    finally:
        wine.set_dpi(96)
    ratio = widths[144] / widths[96]
    print("panel widths %r" % widths)
    win.check(1.35 <= ratio <= 1.65, "the panel at 144 DPI is %.2f times as wide as at 96" % ratio)


CASES = {"firmware": case_firmware, "hang": case_hang, "stops": case_stops, "menu": case_menu, "dpi": case_dpi}


def main():
    parser = win.window_test_arguments()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--hex", required=True)
    parser.add_argument("--shot", help="a picture of the window and the chip's panel while the lamps move")
    args = win.parse_with_a_display(parser, "simulate_wine_test")
    if args is None:
        return 2
    args.hex = os.path.abspath(args.hex)
    wine = win.Wine(os.path.abspath(args.prefix))
    workdir = tempfile.mkdtemp(prefix="brindel-simulate-wine-")
    wine.start_session()
    try:
        started = time.monotonic()
        CASES[args.case](args, wine, workdir)
        print("PASS %s %s (%.1f s)" % (args.case, os.path.basename(args.hex), time.monotonic() - started))
        return 0
    except win.Failure as failure:
        print("FAIL %s %s: %s" % (args.case, os.path.basename(args.hex), failure))
        subprocess.run(["wine", args.probe, "key", "esc"], env=wine.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return 1
    finally:
        wine.end_session()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
