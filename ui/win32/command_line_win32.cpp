#include "command_line_win32.h"

#include "brindel_version.h"

namespace brindel::win32 {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      result.action = CommandLine::Action::Help;
      return result;  // the rest of the line does not matter any more
    }
    if (arg == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    }
    if (arg == "--demo") {
      result.demo = true;
      continue;
    }
    result.action = CommandLine::Action::Error;
    result.error = (arg.starts_with("-") || arg.starts_with("/")) ? "brindel: unknown option '" + arg + "'"
                                                                  : "brindel: unexpected argument '" + arg + "'";
    return result;
  }
  return result;
}

std::string UsageText() {
  return "Usage: brindel [--demo]\n"
         "       brindel --help | --version\n"
         "\n"
         "Shows the road-signal demonstration board on the chosen COM port.\n"
         "\n"
         "Options:\n"
         "  --demo      use a simulated board built into the program instead of\n"
         "              the COM port, for trying it out without the board\n"
         "  -h, --help  show this help and exit\n"
         "  --version   show the version and exit\n"
         "\n"
         "The port is the one chosen in the window, unless Kandrel.ini in the folder\n"
         "the program is started in names one as SerPort in its [Serial] section.\n";
}

std::string VersionText() { return std::string("brindel ") + BRINDEL_VERSION; }

}  // namespace brindel::win32
