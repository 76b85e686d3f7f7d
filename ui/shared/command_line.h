// The program's command line, read before any window exists so that --help
// and --version work on a machine with no display. One parser for both
// windows; what differs between them is named in a CommandLineDialect.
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
  // --program-board PORT: write the firmware carried in the program into the
  // board on PORT, instead of showing the window.
  std::optional<std::string> programBoard;
  // --check FILE: check a recording and print the findings, no window.
  std::optional<std::string> checkFile;
  std::string profile = "order";  // --profile NAME, a name of checker::kProfiles
  double timeScale = 1.0;         // --time-scale N
  // --firmware FILE (with --program-board only): write this Intel HEX file
  // instead, once it has passed its checks.
  std::optional<std::string> firmware;
  // --simulate FILE.hex: the window polls this firmware on the simulated
  // chip instead of a board (where the dialect has the simulator).
  std::optional<std::string> simulate;
  // --replay FILE [--speed N]: the window plays a recording, with no board.
  std::optional<std::string> replayFile;
  double replaySpeed = 1.0;
  std::string error;           // one line, when action is Error
};

// The ways the two windows' command lines differ.
struct CommandLineDialect {
  bool qtOptions = false;        // Qt's own options (-platform NAME, ...) are left for QApplication
  bool slashHelp = false;        // "/?" asks for help, as on Windows
  bool ignoreOperands = false;   // a word that is no option (a file dropped onto the program) is ignored
  bool usageForABox = false;     // the usage text is shown in a message box, not a console
  bool simulator = false;        // --simulate runs a firmware on the simulated chip
};
inline constexpr CommandLineDialect kQtDialect{.qtOptions = true, .simulator = true};
inline constexpr CommandLineDialect kWin32Dialect{
    .slashHelp = true, .ignoreOperands = true, .usageForABox = true, .simulator = true};

// args: the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const CommandLineDialect& dialect);

std::string UsageText(const CommandLineDialect& dialect);
std::string VersionText();  // "brindel <version>"

// Reads one environment variable; empty when unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// Qt on X11/Wayland aborts without a display; say so in one line instead.
// Returns the line to print, or nothing when a window can be shown.
std::optional<std::string> MissingDisplayMessage(const CommandLine& commandLine,
                                                 const EnvironmentLookup& environment);

// Exit statuses besides 0.
inline constexpr int kExitFailure = 1;  // could not start (no display)
inline constexpr int kExitUsage = 2;    // bad command line

}  // namespace brindel
