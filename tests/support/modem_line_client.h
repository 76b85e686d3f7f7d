// A client of the simulated Uno with modem lines: the environment that
// preloads the modem-line shim (chipsim/modem_line_shim.cpp) into a program
// (avrdude, brindel, Wine) and names the directory where the simulator serves
// its line, so that the program's DTR reaches the chip. BRINDEL_MODEM_SHIM
// is the shim's path (brindel_modem_line_client gives it).
#pragma once

#include <string>
#include <vector>

namespace brindel::test {

// The settings, as NAME=value: the shim first in LD_PRELOAD (before what the
// caller's had), BRINDEL_MODEM_LINES=dir, and ASAN_OPTIONS that let a
// sanitized program take an unsanitized library ahead of the sanitizer.
std::vector<std::string> ModemLineEnvironment(const std::string& dir);
// The command as a shell runs it with those settings ("env 'NAME=value' ... command").
std::string WithModemLines(const std::string& dir, const std::string& command);
// The same as an argv to exec: /usr/bin/env, the settings, then argv.
std::vector<std::string> WithModemLines(const std::string& dir, const std::vector<std::string>& argv);

// The shim's own ioctl, loaded beside the test (not preloaded), for a test
// that sets the lines itself: it finds the directory in BRINDEL_MODEM_LINES.
using IoctlFunction = int (*)(int, unsigned long, ...);
IoctlFunction ShimIoctl();

}  // namespace brindel::test
