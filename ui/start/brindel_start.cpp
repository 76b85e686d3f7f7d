#include "brindel_start.h"

namespace brindel {

int BrindelStart(const std::vector<std::string>& args, const CommandLineDialect& dialect, StartHost& host) {
  const CommandLine commandLine = ParseCommandLine(args, dialect);
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      host.ShowText(UsageText(dialect), false);
      return 0;
    case CommandLine::Action::Version:
      host.ShowText(VersionText() + "\n", false);
      return 0;
    case CommandLine::Action::Error:
      host.ShowText(commandLine.error + "\n" + UsageText(dialect), true);
      return kExitUsage;
    case CommandLine::Action::Run:
      break;
  }
  if (const auto missing = host.MissingDisplay(commandLine)) {
    host.ShowText(*missing + "\n", true);
    return kExitFailure;
  }
  return host.RunWindow(commandLine);
}

}  // namespace brindel
