#!/usr/bin/env python3
"""The Windows program against the board firmware: brindel.exe under Wine and
an X server polls the firmware running on the simulated chip
(brindel-board-sim), whose pseudo-terminal the Wine prefix maps as COM5. The
window's lamps must go round the plan, and show only what the chip's LEDs
showed. With --bootloader the chip is an Uno instead, which runs its
bootloader after every reset and resets whenever its port is opened: the
lamps must start moving by themselves after RUN, after STOP and RUN again,
and after a second RUN while the bootloader runs.

Usage: chip_wine_test.py --exe brindel.exe --probe window_probe.exe
                         --prefix DIR --board-sim brindel-board-sim
                         --firmware brindel-board.elf [--bootloader BOOT.hex]
                         [--modem-shim libbrindel_modem_lines.so] [--latency MS]
With --latency the chip's bytes reach Wine as through an FTDI adapter whose
latency timer holds them that long. With --modem-shim, Wine and avrdude run with the shim preloaded, so the
DTR they set (EscapeCommFunction, SetCommState) reaches the chip.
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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_test as win  # noqa: E402  (the Wine session and the window probe)
import modem_line_client  # noqa: E402  (the modem-line shim's settings)

COM_INDEX = 4  # "COM5"
SLIDER = 25    # 1196 ms phases: hundreds of looks at each through the probe
WATCH_S = 16   # the dark phase and two rounds of the plan
# From RUN to a lit lamp through a bootloader: about 2 s here (firmware/README.md);
# the wait allows for a loaded machine.
UNO_START_S = 20

# The pictures each code of the plan shows.
SHOWN = {
    "A": {win.LAMPS_DARK, win.PED_DARK},
    "E": {win.GREEN, win.DONT_WALK},
    "H": {win.AMBER, win.DONT_WALK},
    "K": {win.RED, win.DONT_WALK},
    "L": {win.RED, win.WALK},
}


class Chip:
    """The firmware on the simulated chip, its line mapped as COM5."""

    def __init__(self, board_sim, firmware, prefix, log_path, bootloader=None, modem_lines=None, latency=0):
        boot = ["--bootloader", bootloader] if bootloader else []
        image = [firmware] if firmware else []  # none: a blank chip, as an Uno may come
        lines = ["--modem-lines", modem_lines] if modem_lines else []
        adapter = ["--latency", str(latency)] if latency else []
        self.process = subprocess.Popen([board_sim, "--log", log_path] + boot + lines + adapter + image,
                                        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.path = self.process.stdout.readline().strip()
        if not self.path.startswith("/dev/pts/"):
            raise win.Failure("the simulated chip gave no line: %r" % self.path)
        self.link = os.path.join(prefix, "dosdevices", "com%d" % (COM_INDEX + 1))
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.path, self.link)
        self.log_path = log_path

    def codes_sent(self):
        codes = ""
        with open(self.log_path) as log:
            for line in log:
                words = line.split()
                if len(words) == 3 and words[1] == "tx":
                    codes += words[2]
        return codes

    def events(self, kind):
        """The record's lines of one kind, as lists of words."""
        with open(self.log_path) as log:
            return [line.split() for line in log if len(line.split()) >= 2 and line.split()[1] == kind]

    def handed_over(self):
        """Whether the bootloader has started the firmware since the last reset."""
        started = False
        with open(self.log_path) as log:
            for line in log:
                words = line.split()
                if len(words) >= 2 and words[1] == "reset":
                    started = False
                elif len(words) >= 2 and words[1] == "app":
                    started = True
        return started

    def external_resets(self):
        return sum(1 for words in self.events("reset") if words[2:] == ["external"])

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        if os.path.islink(self.link):
            os.remove(self.link)


def run(args, wine, chip, workdir):
    window = win.Window(wine, args.probe)
    program = wine.start(args.exe, [], workdir)
    window.wait()
    window.call("select", str(COM_INDEX))
    window.call("slider", str(SLIDER))
    window.call("click", str(win.RUN))
    # The probe watches the whole time from inside the Wine session, looking
    # every few milliseconds, rather than once per probe started: a phase lasts
    # hundreds of its looks, however busy the machine.
    seen = []
    told = "?"  # changes the window told screen readers of while watched
    for line in window.call("watch", str(WATCH_S * 1000)).splitlines():
        look = re.match(r"at=\d+ status=(.*) shown=([\d,]*)$", line.strip())
        if not look:
            told = line.strip().partition("description_events=")[2] or told
            continue
        shown = {int(x) for x in look.group(2).split(",") if x}
        if look.group(1) == "Target responding!" and (not seen or seen[-1] != shown):
            seen.append(shown)
    window.call("click", str(win.STOP))
    window.wait_for(status="Target Stopped!")
    window.call("key", "esc")
    win.wait_exit(program)

    sent = chip.codes_sent()
    names = {frozenset(pictures): code for code, pictures in SHOWN.items()}
    shown_codes = "".join(names.get(frozenset(s), "?") for s in seen)
    print("window showed %s (%s changes told to screen readers); the chip sent %s" % (shown_codes, told, sent))
    for code in "EHKL":
        win.check(code in shown_codes, "the window never showed %s" % code)
    win.check("?" not in shown_codes, "the window showed pictures no code of the plan names")
    # In the chip's order: the window's changes are the chip's, none made up.
    position = 0
    for code in shown_codes:
        position = sent.find(code, position)
        win.check(position >= 0, "the window showed %s out of the chip's order" % code)


def run_uno(args, wine, chip, workdir, name):
    """RUN, then STOP and RUN again: each resets the board, and the lamps
    light up by themselves once the bootloader has handed over."""
    window = win.Window(wine, args.probe)
    program = wine.start(args.exe, [], workdir)
    window.wait()
    window.call("select", str(COM_INDEX))
    window.call("slider", str(SLIDER))
    lit = {win.GREEN, win.AMBER, win.RED}
    for attempt in ("RUN", "STOP and RUN", "RUN twice"):
        resets = chip.external_resets()
        window.call("click", str(win.RUN))
        if attempt == "RUN twice":
            # Again while the bootloader still runs (past the start-up). The
            # port is held: if its second open is refused, the "Com Error" box
            # comes up and the held port goes on; either way the open resets
            # the board once more.
            time.sleep(0.3)
            win.check(not chip.handed_over(), "%s: the bootloader had handed over before the second RUN" % name)
            window.call("click", str(win.RUN))
            started = time.monotonic()
            box_end = started + 3
            while time.monotonic() < box_end:
                status, _ = wine.run(args.probe, ["box"])
                if status == 0:
                    print("%s, %s: the second open was refused (box)" % (name, attempt))
                    window.call("box-ok")
                    break
                time.sleep(0.2)
        else:
            started = time.monotonic()
        end = started + UNO_START_S
        shown = set()
        status = ""
        # The window's status says responding only once this RUN's first code
        # has come: till then it shows what it showed before.
        while time.monotonic() < end and not (status == "Target responding!" and shown & lit):
            status, shown, _, _ = window.state()
        win.check(status == "Target responding!" and shown & lit,
                  "%s, %s: no lamp lit %d s after RUN (status %r)" % (name, attempt, UNO_START_S, status))
        print("%s, %s: a lamp lit %.1f s after RUN" % (name, attempt, time.monotonic() - started))
        opens = 2 if attempt == "RUN twice" else 1
        win.check(chip.external_resets() >= resets + opens,
                  "%s, %s: the board was reset %d times, not at every RUN" % (name, attempt, chip.external_resets() - resets))
        window.call("click", str(win.STOP))
        window.wait_for(status="Target Stopped!")
    window.call("key", "esc")
    win.wait_exit(program)


def wait_for_progress_end(args, wine, name):
    end = time.monotonic() + 120
    fields = {}
    while time.monotonic() < end:
        status, out, errors = wine.run_with_errors(args.probe, ["progress"])
        if status == 3:
            raise win.Failure("%s: the progress window does not answer: %s" % (name, errors.strip()))
        if status == 0:
            fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
            if fields.get("button") == "Close":
                return fields
        time.sleep(0.3)
    raise win.Failure("%s: programming did not end; last %r" % (name, fields))


def avrdude_reads_back(args, chip, name, hex_file):
    baud = "57600" if "ATmegaBOOT" in name else "115200"
    for _ in range(3):  # only a start that fell out of step is tried again
        verify = subprocess.run([args.avrdude, "-p", "atmega328p", "-c", "arduino", "-P", chip.path, "-b", baud,
                                 "-D", "-U", "flash:v:%s:i" % hex_file],
                                capture_output=True, text=True, timeout=120, env=args.client_env)
        if "initialization failed" not in verify.stderr:
            break
    win.check(verify.returncode == 0 and "bytes of flash verified" in verify.stderr,
              "%s: avrdude did not read %s back: %s" % (name, os.path.basename(hex_file), verify.stderr[-400:]))
    print("%s: avrdude read %s back" % (name, os.path.basename(hex_file)))


def program_blank_uno(args, wine, chip, workdir, name):
    """brindel.exe --program-board COM5 on a blank Uno: the progress window
    alone writes the firmware through the bootloader, says so only once the
    read-back matched, ends with status 0; avrdude then reads the firmware
    back, and a RUN in the window lights the lamps."""
    program = wine.start(args.exe, ["--program-board", "COM%d" % (COM_INDEX + 1)], workdir)
    fields = wait_for_progress_end(args, wine, name)
    result = fields.get("result", "")
    win.check(result.startswith("The board on COM5 is programmed") and "Press RUN." in result,
              "%s: result %r" % (name, result))
    wine.run(args.probe, ["progress-button"])
    win.check(win.wait_exit(program, 20) == 0, "%s: a board programmed ended with a status other than 0" % name)
    print("%s: %s" % (name, result.replace("|", " ")))
    if args.modem_shim:
        # The programmer drops DTR and asserts it after its open: through
        # Wine's serial layer and the shim, that reset the chip once more.
        dropped = [words for words in chip.events("lines") if "dtr" not in words[2:]]
        win.check(dropped, "%s: DTR was never dropped: Wine's serial calls did not reach the chip" % name)
        win.check(chip.external_resets() >= 2,
                  "%s: %d resets: the open's and none for DTR asserted" % (name, chip.external_resets()))
        print("%s: DTR dropped %d times, %d resets" % (name, len(dropped), chip.external_resets()))

    if args.avrdude and args.firmware_hex:
        avrdude_reads_back(args, chip, name, args.firmware_hex)

    window = win.Window(wine, args.probe)
    program = wine.start(args.exe, [], workdir)
    window.wait()
    window.call("select", str(COM_INDEX))
    window.call("click", str(win.RUN))
    lit = {win.GREEN, win.AMBER, win.RED}
    end = time.monotonic() + UNO_START_S
    status, shown = "", set()
    while time.monotonic() < end and not (status == "Target responding!" and shown & lit):
        status, shown, _, _ = window.state()
    win.check(status == "Target responding!" and shown & lit,
              "%s: no lamp lit after RUN on the board just programmed (status %r)" % (name, status))
    window.call("click", str(win.STOP))
    window.call("key", "esc")
    win.wait_exit(program)


def wine_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def program_file_uno(args, wine, chip, workdir, name):
    """A student's .hex on a blank Uno: a bad file given to brindel.exe
    --program-board COM5 --firmware is refused in the progress window with its
    reason (status 1, and the chip never reset: the port was not opened); then
    the window's menu entry "with a file" takes the good file from the Open
    dialog and writes it, and avrdude reads the file's bytes back."""
    bad = os.path.join(workdir, "checksum.hex")
    with open(bad, "w") as out:
        out.write(":100000000C9434000C9446000C9446000C944600AB\n:00000001FF\n")
    resets = chip.external_resets()
    program = wine.start(args.exe, ["--program-board", "COM%d" % (COM_INDEX + 1), "--firmware", wine_path(bad)],
                         workdir)
    fields = wait_for_progress_end(args, wine, name)
    win.check(fields.get("result", "").startswith("Cannot program the board with checksum.hex: line 1: checksum "
                                                  "mismatch. Nothing was written."),
              "%s: bad file's result %r" % (name, fields.get("result")))
    wine.run(args.probe, ["progress-button"])
    win.check(win.wait_exit(program, 20) == 1, "%s: a refused file ended with a status other than 1" % name)
    time.sleep(0.5)
    win.check(chip.external_resets() == resets, "%s: the port was opened for a refused file" % name)
    print("%s: %s" % (name, fields["result"].replace("|", " ")))

    window = win.Window(wine, args.probe)
    program = wine.start(args.exe, [], workdir)
    window.wait()
    window.call("select", str(COM_INDEX))
    window.call("rclick")
    end = time.monotonic() + 5
    while wine.run(args.probe, ["menu"])[0] != 0:
        win.check(time.monotonic() < end, "%s: no menu opened" % name)
        time.sleep(0.2)
    window.call("menu-pick", str(win.MENU_PROGRAM_FILE))
    end = time.monotonic() + 20
    while wine.run(args.probe, ["open-file", wine_path(args.program_file)])[0] != 0:
        win.check(time.monotonic() < end, "%s: no Open dialog for the file" % name)
        time.sleep(0.3)
    fields = wait_for_progress_end(args, wine, name)
    result = fields.get("result", "")
    win.check(result.startswith("The board on COM5 is programmed") and "Press RUN." in result,
              "%s: result %r" % (name, result))
    wine.run(args.probe, ["progress-button"])
    print("%s: %s" % (name, result.replace("|", " ")))
    window.call("key", "esc")
    win.wait_exit(program)

    if args.avrdude:
        avrdude_reads_back(args, chip, name, args.program_file)


def main():
    parser = win.window_test_arguments()
    parser.add_argument("--board-sim", required=True)
    parser.add_argument("--firmware", required=True)
    parser.add_argument("--bootloader")
    parser.add_argument("--program-blank", action="store_true",
                        help="a blank Uno (needs --bootloader), programmed by brindel.exe --program-board")
    parser.add_argument("--program-file",
                        help="a student's .hex for a blank Uno (needs --bootloader), from the menu's file entry")
    parser.add_argument("--avrdude")
    parser.add_argument("--firmware-hex")
    parser.add_argument("--modem-shim", help="the modem-line shim, preloaded into Wine and avrdude")
    parser.add_argument("--latency", type=int, default=0,
                        help="the chip's bytes held up to this many ms, as an FTDI adapter's latency timer does")
    args = win.parse_with_a_display(parser, "chip_wine_test")
    if args is None:
        return 2

    wine = win.Wine(os.path.abspath(args.prefix))
    workdir = tempfile.mkdtemp(prefix="brindel-chip-wine-")
    modem_lines = None
    args.client_env = None
    if args.modem_shim:
        # The shim is in every Wine process from the session on: only the
        # program that opens COM5 calls it for the chip's line.
        modem_lines = os.path.join(workdir, "modem-lines")
        os.mkdir(modem_lines)
        wine.env = modem_line_client.environment(args.modem_shim, modem_lines, wine.env)
        args.client_env = modem_line_client.environment(args.modem_shim, modem_lines)
    wine.start_session()
    chip = None
    try:
        firmware = None if args.program_blank or args.program_file else args.firmware
        chip = Chip(args.board_sim, firmware, wine.prefix, os.path.join(workdir, "chip.log"), args.bootloader,
                    modem_lines, args.latency)
        started = time.monotonic()
        if args.program_file:
            name = os.path.basename(args.bootloader)
            program_file_uno(args, wine, chip, workdir, name)
            print("PASS brindel.exe programs a blank Uno with a file through %s (%.1f s)"
                  % (name, time.monotonic() - started))
        elif args.program_blank:
            name = os.path.basename(args.bootloader)
            program_blank_uno(args, wine, chip, workdir, name)
            print("PASS brindel.exe programs a blank Uno with %s (%.1f s)" % (name, time.monotonic() - started))
        elif args.bootloader:
            name = os.path.basename(args.bootloader)
            run_uno(args, wine, chip, workdir, name)
            print("PASS lamps start by themselves on an Uno with %s (%.1f s)" % (name, time.monotonic() - started))
        else:
            run(args, wine, chip, workdir)
            print("PASS lamps follow the chip (%.1f s)" % (time.monotonic() - started))
        return 0
    except win.Failure as failure:
        print("FAIL %s: %s" % ("lamps start by themselves on an Uno" if args.bootloader else "lamps follow the chip", failure))
        subprocess.run(["wine", args.probe, "key", "esc"], env=wine.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return 1
    finally:
        if chip:
            chip.close()
        wine.end_session()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
