// brindel-target: a stand-in for the road-signal board, on a pseudo-terminal
// or a real serial line. See README.md and --help.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "board_line.h"
#include "options.h"
#include "phase_log.h"
#include "serve_loop.h"
#include "stop_request.h"

namespace {

using namespace brindel::simboard;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Warn(const std::string& message) { std::cerr << "brindel-target: " << message << std::endl; }

int RunBoard(const Options& options) {
  // Before the line exists, so a stop during set-up is not lost.
  InstallStopSignals();
  if (options.exitOnStdinEof) WatchStdinForEof();

  std::string error;
  std::optional<BoardLine> line =
      options.pty ? OpenPseudoTerminalLine(&error) : OpenDeviceLine(options.devicePath, &error);
  if (!line) {
    Warn(error);
    return kExitFailure;
  }
  const std::optional<SlaveLink> link =
      options.linkPath.empty() ? std::nullopt : SlaveLink::Create(options.linkPath, line->slavePath, &error);
  if (!options.linkPath.empty() && !link) {
    Warn(error);
    return kExitFailure;
  }
  // The link exists before the path is announced, so a reader of the first
  // line may use either at once.
  if (options.pty) std::cout << line->slavePath << std::endl;

  Board board(options.faults, BoardClock::now());
  ServeHooks hooks;
  hooks.stopRequested = StopRequested;
  if (!options.quiet) {
    hooks.phaseChanged = [](char code, std::optional<int> speed) {
      // Once the log's reader has gone (the stream failed), the log ends there.
      if (std::cerr) std::cerr << FormatPhaseLine(std::chrono::system_clock::now(), code, speed) << std::endl;
    };
  }
  hooks.warn = [](const char* message) { Warn(message); };

  switch (Serve(line->line, board, hooks)) {
    case ServeEnd::Signal:
    case ServeEnd::StdinEof: return 0;
    case ServeEnd::HangUp:
      // Both ends of the pair go, so the program's side sees the hang-up now.
      brindel::platform::CloseHandle(line->line);
      brindel::platform::CloseHandle(line->keeper);
      Warn("hung up the line as asked; exiting");
      return 0;
    case ServeEnd::LineBroken:
      Warn("the line broke; exiting");
      return kExitFailure;
  }
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const ParseResult parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
      std::cout << UsageText();
      return 0;
    }
    if (!parsed.options) {
      Warn(parsed.error + " (see --help)");
      return kExitUsage;
    }
    return RunBoard(*parsed.options);
  } catch (const std::exception& e) {
    Warn(e.what());
    return kExitFailure;
  }
}
