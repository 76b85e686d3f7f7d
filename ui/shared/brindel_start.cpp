#include "brindel_start.h"

#include <fstream>
#include <iostream>

#include "board_programmer.h"
#include "check_command.h"
#include "serial_comm.h"

namespace brindel {

int StartHost::ProgramBoard(const CommandLine& commandLine) {
  programmer::ProgrammerHooks hooks;
  // --demo: COM names reach the board in the program, which has no bootloader.
  if (commandLine.demo) hooks.comLine = simboard::DemoLineSource();
  const std::string port = commandLine.programBoard.value_or("");
  // --firmware's file is checked whole before the port is opened.
  programmer::BoardProgrammer board =
      commandLine.firmware
          ? programmer::BoardProgrammer(port, std::filesystem::path(*commandLine.firmware), kSettingsFile, std::move(hooks))
          : programmer::BoardProgrammer(port, programmer::BuiltInFirmware(), kSettingsFile, std::move(hooks));
  return programmer::RunProgrammerInText(board, std::cout);
}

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
  if (commandLine.programBoard) return host.ProgramBoard(commandLine);
  if (commandLine.checkFile) {
    const auto outcome = checker::CheckRecordingFile(*commandLine.checkFile, *checker::ProfileByName(commandLine.profile),
                                                     commandLine.timeScale);
    if (!outcome.output.empty()) host.ShowText(outcome.output, false);
    if (!outcome.error.empty()) host.ShowText(outcome.error, true);
    return outcome.status;
  }
  if (commandLine.replayFile) {
    // Read whole before any window: a file that cannot be read says why, as --check does.
    std::ifstream in(*commandLine.replayFile, std::ios::binary);
    if (!in) {
      host.ShowText("brindel: cannot open " + *commandLine.replayFile + "\n", true);
      return kExitUsage;
    }
    checker::ReadRecordingResult read = checker::ReadRecording(in);
    if (read.error) {
      host.ShowText("brindel: " + *commandLine.replayFile + ":" + std::to_string(read.error->line) + ": " +
                        read.error->what + "\n",
                    true);
      return kExitUsage;
    }
    host.SetReplay(checker::ReplayLineSource(std::move(read.polls), commandLine.replaySpeed));
  }
  if (const auto missing = host.MissingDisplay(commandLine)) {
    host.ShowText(*missing + "\n", true);
    return kExitFailure;
  }
  return host.RunWindow(commandLine);
}

std::string ReplayCaption(const std::string& file) {
  return "Brindel \u2014 replay of " + std::filesystem::path(file).filename().string();
}

}  // namespace brindel
