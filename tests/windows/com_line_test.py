#!/usr/bin/env python3
"""The Windows comm layer on a real terminal line under Wine: a pseudo-terminal
that the prefix maps as COM9 plays the board, and com_line_probe.exe opens it
through CSerialComm. Checks the line settings the layer sets, a bounded idle
read, the speed byte out and a code back, a write the line cannot take, and
the hang-up once the board's end goes away (an adapter pulled).

Usage: com_line_test.py WINE_RUN PREFIX PROBE_EXE
"""
import os
import re
import select
import subprocess
import sys
import termios
import threading
import time
import tty

COM = "com9"


def main():
    wine_run, prefix, probe = sys.argv[1:4]
    subprocess.run([wine_run.replace("wine-run.sh", "wine-prefix.sh"), prefix], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    master, slave = os.openpty()
    tty.setraw(slave)
    link = os.path.join(prefix, "dosdevices", COM)
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)
    os.close(slave)

    seen = {"bytes": [], "line": None}

    def board():
        nonlocal master
        while True:
            ready, _, _ = select.select([master], [], [], 10)
            if not ready:
                return
            try:
                data = os.read(master, 16)
            except OSError:
                continue  # nobody holds the terminal's end yet
            for value in data:
                seen["bytes"].append(value)
                if value == 50:
                    seen["line"] = termios.tcgetattr(master)
                    os.write(master, b"E")
                    # Stops reading while the program floods the line, then
                    # goes away altogether.
                    time.sleep(1.5)
                    os.close(master)
                    return

    thread = threading.Thread(target=board, daemon=True)
    thread.start()
    try:
        done = subprocess.run([wine_run, prefix, probe, COM.capitalize()], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)
    finally:
        os.remove(link)
    thread.join(5)
    out = done.stdout.replace("\r", "")
    print(out, end="")

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    check(done.returncode == 0, f"probe exit status {done.returncode}")
    check("open \\\\.\\Com9 57600 8 0 0 0\n" in out, "opened as \\\\.\\Com9 at 57600 8N1, no handshake")
    idle = re.search(r"^idle (\d+) (\d) (\d+)$", out, re.M)
    check(idle is not None and idle.group(1, 2) == ("0", "0") and int(idle.group(3)) < 2000,
          "an idle read returns empty, not hung up, within its time-out")
    check("write 1\n" in out and "code E\n" in out, "speed byte out, code back")
    check(seen["bytes"][:1] == [50], f"the board got the speed byte (got {seen['bytes']})")
    line = seen["line"]
    if line is not None:
        iflag, _, cflag, _, ispeed, ospeed, _ = line
        check(ospeed == termios.B57600 and ispeed == termios.B57600, "57600 baud on the wire")
        check(cflag & termios.CSIZE == termios.CS8 and not cflag & termios.PARENB and
              not cflag & termios.CSTOPB and not cflag & termios.CRTSCTS, "8N1, no RTS/CTS")
        check(not iflag & (termios.IXON | termios.IXOFF), "no XON/XOFF")
    else:
        failures.append("the line's settings were never seen")
    flood = re.search(r"^flood (\d) (\d+)$", out, re.M)
    check(flood is not None and flood.group(1) == "0" and int(flood.group(2)) < 600,
          "a write the line cannot take is dropped at once, not waited for")
    gone = re.search(r"^gone (\d) (\d+) (\d+) (\d+)$", out, re.M)
    check(gone is not None and gone.group(1) == "1" and gone.group(4) == "0",
          "the board going away reads as a hang-up, not as a failed read")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
