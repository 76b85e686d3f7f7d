"""A client of the simulated Uno with modem lines, for the Python tests: the
settings that preload the modem-line shim (chipsim/modem_line_shim.cpp) into
a program (Wine, avrdude) and name the directory where the simulator serves
its line (brindel-board-sim --modem-lines DIR), so that the program's DTR
reaches the chip. The same as tests/support/modem_line_client.h."""
import os


def environment(shim, directory, base=None):
    """base (os.environ if None) with the shim first in LD_PRELOAD,
    BRINDEL_MODEM_LINES=directory, and ASAN_OPTIONS that let a sanitized
    program take the unsanitized shim ahead of the sanitizer."""
    env = dict(os.environ if base is None else base)
    env["LD_PRELOAD"] = ":".join(p for p in (shim, env.get("LD_PRELOAD", "")) if p)
    env["BRINDEL_MODEM_LINES"] = directory
    env["ASAN_OPTIONS"] = ":".join(p for p in ("verify_asan_link_order=0", env.get("ASAN_OPTIONS", "")) if p)
    return env
