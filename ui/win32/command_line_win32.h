// brindel.exe's command line: --demo, --help (also -h and /?) and --version.
#pragma once

#include <string>
#include <vector>

namespace brindel::win32 {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  bool demo = false;
  std::string error;  // one line, when action is Error
};

// args: the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();  // "brindel <version>"

inline constexpr int kExitUsage = 2;  // bad command line

}  // namespace brindel::win32
