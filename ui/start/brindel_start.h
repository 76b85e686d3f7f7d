// The program's start, the same for both windows: read the command line,
// answer --help and --version, check that a window can be shown, then run it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace brindel {

// What the start needs of a window toolkit.
class StartHost {
 public:
  virtual ~StartHost() = default;
  // Help and version go out as output; a command-line error as an error.
  virtual void ShowText(const std::string& text, bool error) = 0;
  // Why no window can be shown here, or nothing when one can.
  virtual std::optional<std::string> MissingDisplay(const CommandLine& commandLine) = 0;
  // Runs the window until it closes; returns the exit status.
  virtual int RunWindow(const CommandLine& commandLine) = 0;
};

// args: the arguments after the program name. Returns the exit status.
int BrindelStart(const std::vector<std::string>& args, const CommandLineDialect& dialect, StartHost& host);

}  // namespace brindel
