#include "command_line.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include <map>
#include <string>
#include <vector>

namespace brindel {
namespace {

using Action = CommandLine::Action;

// "[--check][a.csv]": the words of a line, empty ones visible.
std::string Bracketed(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& a : args) joined += "[" + a + "]";
  return joined;
}

struct ParseCase {
  std::vector<std::string> args;
  Action action;
  bool demo;
  bool platformGiven;
  std::string error;
};

TEST(CommandLine, ParsesOwnAndQtOptions) {
  const std::vector<ParseCase> cases = {
      {{}, Action::Run, false, false, ""},
      {{"--demo"}, Action::Run, true, false, ""},
      {{"--help"}, Action::Help, false, false, ""},
      {{"-h"}, Action::Help, false, false, ""},
      {{"--demo", "--help"}, Action::Help, true, false, ""},
      {{"--version"}, Action::Version, false, false, ""},
      // Qt's options pass through, with one dash or two, value inline or next.
      {{"-platform", "offscreen", "--demo"}, Action::Run, true, true, ""},
      {{"--platform=offscreen"}, Action::Run, false, true, ""},
      {{"-style=Fusion", "-reverse", "-qwindowgeometry", "400x300"}, Action::Run, false, false, ""},
      // A value-taking option's value is not read as an option of ours.
      {{"-qwindowtitle", "--version"}, Action::Run, false, false, ""},
      {{"--bogus"}, Action::Error, false, false, "brindel: unknown option '--bogus'"},
      {{"--demo=yes"}, Action::Error, false, false, "brindel: unknown option '--demo=yes'"},
      {{"-reverse=1"}, Action::Error, false, false, "brindel: unknown option '-reverse=1'"},
      {{"-platform"}, Action::Error, false, false, "brindel: option '-platform' needs a value"},
      {{"Com4"}, Action::Error, false, false, "brindel: unexpected argument 'Com4'"},
      {{"-"}, Action::Error, false, false, "brindel: unexpected argument '-'"},
      {{""}, Action::Error, false, false, "brindel: unexpected argument ''"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(Bracketed(c.args));
    const CommandLine parsed = ParseCommandLine(c.args, kQtDialect);
    EXPECT_EQ(parsed.action, c.action);
    if (c.action != Action::Help && c.action != Action::Version) {
      EXPECT_EQ(parsed.demo, c.demo);
      EXPECT_EQ(parsed.platformGiven, c.platformGiven);
    }
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(CommandLine, ProgramBoardTakesAPortInEitherWindowsLine) {
  struct Case {
    std::vector<std::string> args;
    std::string port;   // empty: the line is refused
    std::string error;
  };
  const Case cases[] = {
      {{"--program-board", "ttyACM0"}, "ttyACM0", ""},
      {{"--program-board=COM5", "--demo"}, "COM5", ""},
      {{"--program-board", "--demo"}, "--demo", ""},  // the next word is the port, whatever it looks like
      {{"--program-board"}, "", "brindel: option '--program-board' needs a port"},
      {{"--program-board="}, "", "brindel: option '--program-board' needs a port"},
      {{"--program-board", ""}, "", "brindel: option '--program-board' needs a port"},
  };
  for (const CommandLineDialect& dialect : {kQtDialect, kWin32Dialect}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
      const CommandLine parsed = ParseCommandLine(c.args, dialect);
      EXPECT_EQ(parsed.error, c.error);
      if (c.port.empty()) {
        EXPECT_EQ(parsed.action, Action::Error);
        EXPECT_FALSE(parsed.programBoard);
      } else {
        EXPECT_EQ(parsed.action, Action::Run);
        EXPECT_EQ(parsed.programBoard.value_or("(none)"), c.port);
      }
    }
    EXPECT_FALSE(ParseCommandLine({"--demo"}, dialect).programBoard);
    EXPECT_NE(UsageText(dialect).find("--program-board PORT"), std::string::npos);
  }
}

// Each case on both windows' command lines: refused with its error (an empty
// file), or taken and then checked; the usage names the option.
template <typename Case, typename Check>
void ExpectOnBothDialects(const std::span<const Case> cases, std::string_view usage, Check check) {
  for (const CommandLineDialect& dialect : {kQtDialect, kWin32Dialect}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Bracketed(c.args));
      const CommandLine parsed = ParseCommandLine(c.args, dialect);
      EXPECT_EQ(parsed.error, c.error);
      if (c.file.empty()) {
        EXPECT_EQ(parsed.action, Action::Error);
        continue;
      }
      EXPECT_EQ(parsed.action, Action::Run);
      check(c, parsed);
    }
    EXPECT_NE(UsageText(dialect).find(usage), std::string::npos);
  }
}

TEST(CommandLine, CheckTakesAFileAProfileAndATimeScale) {
  struct Case {
    std::vector<std::string> args;
    std::string file;  // empty: the line is refused
    std::string profile;
    double scale;
    std::string error;
  };
  const std::string profiles = "brindel: option '--profile' takes one of order, us, uk, de";
  const std::string scales = "brindel: option '--time-scale' needs a number above 0, such as 10";
  const Case cases[] = {
      {{"--check", "class/anna.csv"}, "class/anna.csv", "order", 1.0, ""},
      {{"--check=a.csv", "--profile", "uk", "--time-scale", "13.5"}, "a.csv", "uk", 13.5, ""},
      {{"--profile=de", "--check", "a.csv", "--time-scale=10"}, "a.csv", "de", 10.0, ""},
      {{"--check"}, "", "", 0, "brindel: option '--check' needs a file"},
      {{"--check="}, "", "", 0, "brindel: option '--check' needs a file"},
      {{"--check", "a.csv", "--profile", "fr"}, "", "", 0, profiles},
      {{"--check", "a.csv", "--profile"}, "", "", 0, profiles},
      {{"--check", "a.csv", "--time-scale", "0"}, "", "", 0, scales},
      {{"--check", "a.csv", "--time-scale", "-2"}, "", "", 0, scales},
      {{"--check", "a.csv", "--time-scale", "10x"}, "", "", 0, scales},
      {{"--check", "a.csv", "--time-scale", "nan"}, "", "", 0, scales},
      {{"--check", "a.csv", "--time-scale", "inf"}, "", "", 0, scales},
      {{"--profile", "us"}, "", "", 0, "brindel: options '--profile' and '--time-scale' go with '--check'"},
  };
  ExpectOnBothDialects(std::span<const Case>(cases), "--check FILE", [](const Case& c, const CommandLine& parsed) {
    EXPECT_EQ(parsed.checkFile.value_or("(none)"), c.file);
    EXPECT_EQ(parsed.profile, c.profile);
    EXPECT_EQ(parsed.timeScale, c.scale);
  });
}

TEST(CommandLine, ReplayTakesAFileAndASpeedAndNoBoard) {
  struct Case {
    std::vector<std::string> args;
    std::string file;  // empty: the line is refused
    double speed;
    std::string error;
  };
  const std::string speeds = "brindel: option '--speed' needs a number above 0, such as 4";
  const std::string alone =
      "brindel: option '--replay' shows a recording instead of a board: it goes with none of '--demo', "
      "'--simulate', '--check' and '--program-board'";
  const Case cases[] = {
      {{"--replay", "class/anna.csv"}, "class/anna.csv", 1.0, ""},
      {{"--replay=a.csv", "--speed", "4"}, "a.csv", 4.0, ""},
      {{"--speed=0.5", "--replay", "a.csv"}, "a.csv", 0.5, ""},
      {{"--replay"}, "", 0, "brindel: option '--replay' needs a file"},
      {{"--replay", "a.csv", "--speed", "0"}, "", 0, speeds},
      {{"--replay", "a.csv", "--speed"}, "", 0, speeds},
      {{"--replay", "a.csv", "--speed", "fast"}, "", 0, speeds},
      {{"--speed", "2"}, "", 0, "brindel: option '--speed' goes with '--replay FILE'"},
      {{"--replay", "a.csv", "--demo"}, "", 0, alone},
      {{"--replay", "a.csv", "--check", "b.csv"}, "", 0, alone},
      {{"--replay", "a.csv", "--program-board", "COM5"}, "", 0, alone},
  };
  ExpectOnBothDialects(std::span<const Case>(cases), "--replay FILE", [](const Case& c, const CommandLine& parsed) {
    EXPECT_EQ(parsed.replayFile.value_or("(none)"), c.file);
    EXPECT_EQ(parsed.replaySpeed, c.speed);
  });
}

TEST(CommandLine, FirmwareNamesAFileForProgramBoardOnly) {
  struct Case {
    std::vector<std::string> args;
    std::string file;  // empty: the line is refused
    std::string error;
  };
  const Case cases[] = {
      {{"--program-board", "ttyACM0", "--firmware", "blink.hex"}, "blink.hex", ""},
      {{"--firmware=my controller.hex", "--program-board=COM5"}, "my controller.hex", ""},
      {{"--program-board", "COM5", "--firmware", "--demo"}, "--demo", ""},  // the next word is the file
      {{"--firmware", "blink.hex"}, "", "brindel: option '--firmware' goes with '--program-board PORT'"},
      {{"--program-board", "COM5", "--firmware"}, "", "brindel: option '--firmware' needs a file"},
      {{"--program-board", "COM5", "--firmware="}, "", "brindel: option '--firmware' needs a file"},
  };
  for (const CommandLineDialect& dialect : {kQtDialect, kWin32Dialect}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args.front() + " " + c.args.back());
      const CommandLine parsed = ParseCommandLine(c.args, dialect);
      EXPECT_EQ(parsed.error, c.error);
      EXPECT_EQ(parsed.action, c.file.empty() ? Action::Error : Action::Run);
      if (!c.file.empty()) {
        EXPECT_EQ(parsed.firmware.value_or("(none)"), c.file);
      }
    }
    EXPECT_FALSE(ParseCommandLine({"--program-board", "COM5"}, dialect).firmware);
    EXPECT_NE(UsageText(dialect).find("--firmware FILE.hex"), std::string::npos);
  }
}

// Both windows have the simulated chip (a helper process on Linux, a thread on
// Windows); only Qt's takes its own options after it.
TEST(CommandLine, SimulateTakesAFirmwareFileInBothWindowsLines) {
  struct Case {
    std::vector<std::string> args;
    std::string file;  // empty: refused
    std::string error;
    bool qtOnly = false;
  };
  const Case cases[] = {
      {{"--simulate", "blink.hex"}, "blink.hex", ""},
      {{"--simulate=my light.hex", "-platform", "offscreen"}, "my light.hex", "", true},
      {{"--simulate"}, "", "brindel: option '--simulate' needs a firmware file"},
      {{"--simulate", "a.hex", "--program-board", "COM5"}, "",
       "brindel: options '--simulate' and '--program-board' exclude each other"},
  };
  for (const CommandLineDialect& dialect : {kQtDialect, kWin32Dialect}) {
    SCOPED_TRACE(dialect.qtOptions ? "Qt" : "Win32");
    for (const Case& c : cases) {
      if (c.qtOnly && !dialect.qtOptions) continue;
      SCOPED_TRACE(c.args.front());
      const CommandLine parsed = ParseCommandLine(c.args, dialect);
      EXPECT_EQ(parsed.error, c.error);
      EXPECT_EQ(parsed.action, c.file.empty() ? Action::Error : Action::Run);
      if (!c.file.empty()) {
        EXPECT_EQ(parsed.simulate.value_or(""), c.file);
      }
    }
    EXPECT_NE(UsageText(dialect).find("--simulate FILE.hex"), std::string::npos);
  }
  // A dialect without the simulator refuses it.
  const CommandLine without = ParseCommandLine({"--simulate", "blink.hex"}, CommandLineDialect{});
  EXPECT_EQ(without.error, "brindel: unknown option '--simulate'");
}

#if !defined(_WIN32) && !defined(__APPLE__)
TEST(CommandLine, MissingDisplayIsOneLineNamingXvfbRun) {
  struct DisplayCase {
    std::map<std::string, std::string> environment;
    std::vector<std::string> args;
    std::string expected;  // empty: a window can be shown
  };
  const std::string noDisplay =
      "brindel: no display found (DISPLAY is not set); run it under a desktop session or with "
      "xvfb-run -a brindel";
  const std::vector<DisplayCase> cases = {
      {{}, {}, noDisplay},
      {{}, {"--demo"}, noDisplay + " --demo"},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, noDisplay},
      {{{"DISPLAY", ":0"}}, {}, ""},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {"--demo"}, ""},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {"--demo"}, ""},
      {{}, {"-platform", "offscreen"}, ""},
  };
  for (const DisplayCase& c : cases) {
    const auto lookup = [&c](const char* name) {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? std::string() : it->second;
    };
    const auto message = MissingDisplayMessage(ParseCommandLine(c.args, kQtDialect), lookup);
    EXPECT_EQ(message.value_or(""), c.expected) << "case " << (&c - cases.data());
  }
}
#endif

TEST(CommandLine, VersionAndUsageTexts) {
  EXPECT_EQ(VersionText(), "brindel 1.0.0.1");
  const std::string usage = UsageText(kQtDialect);
  EXPECT_EQ(usage.rfind("Usage: brindel", 0), 0u);
  for (const char* mentioned : {"--demo", "--help", "--version", "Kandrel.ini", "SerPort"})
    EXPECT_NE(usage.find(mentioned), std::string::npos) << mentioned;
}

}  // namespace
}  // namespace brindel
