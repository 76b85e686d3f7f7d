// The simulated board's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board.h"

namespace brindel::simboard {

struct Options {
  bool pty = false;            // --pty: serve a new pseudo-terminal
  std::string linkPath;        // --link PATH: symbolic link to its slave
  std::string devicePath;      // --device PATH: serve a real serial device
  bool exitOnStdinEof = false;
  bool quiet = false;
  FaultModes faults;
};

struct ParseResult {
  std::optional<Options> options;  // set when the line is good and asks to serve
  bool help = false;               // --help: print UsageText() and succeed
  std::string error;               // one line, for a bad flag or value
};

ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace brindel::simboard
