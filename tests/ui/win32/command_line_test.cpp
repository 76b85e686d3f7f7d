#include "command_line_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindel::win32 {
namespace {

struct Case {
  std::vector<std::string> args;
  CommandLine::Action action;
  bool demo;
};

TEST(CommandLineTest, OptionsGiveTheirActions) {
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
      {{"COM3"}, CommandLine::Action::Error, false},
      {{"--demo", "/x"}, CommandLine::Action::Error, true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.demo, c.demo);
    EXPECT_EQ(parsed.error.empty(), c.action != CommandLine::Action::Error);
  }
}

TEST(CommandLineTest, ErrorNamesTheArgumentAndVersionTheProgram) {
  EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "brindel: unknown option '--bogus'");
  EXPECT_EQ(ParseCommandLine({"COM3"}).error, "brindel: unexpected argument 'COM3'");
  EXPECT_EQ(VersionText(), "brindel 1.0.0.1");
}

}  // namespace
}  // namespace brindel::win32
