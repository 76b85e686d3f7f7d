#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindel {
namespace {

struct Case {
  std::vector<std::string> args;
  CommandLine::Action action;
  bool demo;
};

TEST(Win32CommandLine, OptionsGiveTheirActions) {
  const Case cases[] = {
      {{}, CommandLine::Action::Run, false},
      {{"--demo"}, CommandLine::Action::Run, true},
      {{"--help"}, CommandLine::Action::Help, false},
      {{"-h"}, CommandLine::Action::Help, false},
      {{"/?"}, CommandLine::Action::Help, false},
      {{"--version"}, CommandLine::Action::Version, false},
      {{"--demo", "--version"}, CommandLine::Action::Version, true},
      {{"--help", "--bogus"}, CommandLine::Action::Help, false},  // help wins over what follows
      {{"--bogus"}, CommandLine::Action::Error, false},
      // A file dropped onto the program, or any other word: the window starts anyway.
      {{"COM3"}, CommandLine::Action::Run, false},
      {{"C:\\Users\\pupil\\Documents\\Kandrel.ini", "--demo"}, CommandLine::Action::Run, true},
      {{"/x"}, CommandLine::Action::Error, false},
      {{"-platform", "offscreen"}, CommandLine::Action::Error, false},  // Qt's options mean nothing here
      {{"--demo", "/x"}, CommandLine::Action::Error, true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const CommandLine parsed = ParseCommandLine(c.args, kWin32Dialect);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.demo, c.demo);
    EXPECT_EQ(parsed.error.empty(), c.action != CommandLine::Action::Error);
  }
}

TEST(Win32CommandLine, ErrorNamesTheArgumentAndVersionTheProgram) {
  EXPECT_EQ(ParseCommandLine({"--bogus"}, kWin32Dialect).error, "brindel: unknown option '--bogus'");
  EXPECT_EQ(ParseCommandLine({"/x"}, kWin32Dialect).error, "brindel: unknown option '/x'");
  EXPECT_EQ(VersionText(), "brindel 1.0.0.1");
}

// A box wraps long lines itself: the usage text has no console columns, and
// every option is on a line of its own.
TEST(Win32CommandLine, UsageIsLaidOutForABox) {
  const std::string usage = UsageText(kWin32Dialect);
  EXPECT_EQ(usage.find("  "), std::string::npos) << usage;
  for (const char* option : {"\n--demo\t", "\n--help, -h, /?\t", "\n--version\t"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace brindel
