// The program's command line, read before any window exists so that --help
// and --version work on a machine with no display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brindel {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  bool demo = false;
  bool platformGiven = false;  // Qt's -platform was on the line
  std::string error;           // one line, when action is Error
};

// args: the arguments after the program name. Qt's own options (-platform,
// -style, ...) are accepted and left for QApplication to take.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();  // "brindel <version>"

// Reads one environment variable; empty when unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// Qt on X11/Wayland aborts without a display; say so in one line instead.
// Returns the line to print, or nothing when a window can be shown.
std::optional<std::string> MissingDisplayMessage(const CommandLine& commandLine,
                                                 const EnvironmentLookup& environment);

// Exit statuses besides 0.
inline constexpr int kExitFailure = 1;  // could not start (no display, no simulated board)
inline constexpr int kExitUsage = 2;    // bad command line

}  // namespace brindel
