#include "command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "brindel_version.h"
#include "profiles.h"

namespace brindel {
namespace {

// QGuiApplication's and QApplication's options that take a value.
constexpr std::array<std::string_view, 17> kQtValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
    "session",  "display",            "name",          "style",       "stylesheet",
    "qmljsdebugger", "visual"};
// ... and those that stand alone.
constexpr std::array<std::string_view, 6> kQtFlagOptions = {
    "reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};

constexpr std::string_view kProgramBoard = "--program-board";
constexpr std::string_view kFirmware = "--firmware";
constexpr std::string_view kSimulate = "--simulate";

// "--name VALUE" or "--name=VALUE": the value, if arg is that option.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                                       bool& missing) {
  const std::string& arg = args[i];
  missing = false;
  if (arg.starts_with(std::string(name) + "=")) return arg.substr(name.size() + 1);
  if (arg != name) return std::nullopt;
  if (i + 1 < args.size()) return args[++i];
  missing = true;
  return std::string();
}

std::optional<double> PositiveNumber(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !(value > 0.0 && value < 1e6)) return std::nullopt;
  return value;
}

std::string ProfileNames() {
  std::string names;
  for (const auto& profile : checker::kProfiles) names += (names.empty() ? "" : ", ") + std::string(profile.name);
  return names;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const CommandLineDialect& dialect) {
  CommandLine result;
  auto fail = [&result](std::string message) {
    result.action = CommandLine::Action::Error;
    result.error = "brindel: " + std::move(message);
    return result;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h" || (dialect.slashHelp && arg == "/?")) {
      result.action = CommandLine::Action::Help;
      return result;  // the rest of the line does not matter any more
    }
    if (arg == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    }
    if (arg == "--demo") {
      result.demo = true;
      continue;
    }
    // An option with a value, given as "--name=VALUE" or "--name VALUE".
    auto takeValue = [&](std::string_view name, std::string* value) {
      if (arg != name && !arg.starts_with(std::string(name) + "=")) return false;
      if (arg.size() > name.size()) {
        *value = arg.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        *value = args[++i];
      }
      return true;
    };
    std::string value;
    if (takeValue(kProgramBoard, &value)) {
      if (value.empty()) return fail("option '--program-board' needs a port");
      result.programBoard = value;
      continue;
    }
    if (takeValue(kFirmware, &value)) {
      if (value.empty()) return fail("option '--firmware' needs a file");
      result.firmware = value;
      continue;
    }
    if (dialect.simulator && takeValue(kSimulate, &value)) {
      if (value.empty()) return fail("option '--simulate' needs a firmware file");
      result.simulate = value;
      continue;
    }
    bool missing = false;
    if (auto file = OptionValue(args, i, "--check", missing)) {
      if (missing || file->empty()) return fail("option '--check' needs a file");
      result.checkFile = *file;
      continue;
    }
    if (auto name = OptionValue(args, i, "--profile", missing)) {
      if (missing || !checker::ProfileByName(*name)) return fail("option '--profile' takes one of " + ProfileNames());
      result.profile = *name;
      continue;
    }
    if (auto scale = OptionValue(args, i, "--time-scale", missing)) {
      const auto value = PositiveNumber(*scale);
      if (missing || !value) return fail("option '--time-scale' needs a number above 0, such as 10");
      result.timeScale = *value;
      continue;
    }
    if (auto file = OptionValue(args, i, "--replay", missing)) {
      if (missing || file->empty()) return fail("option '--replay' needs a file");
      result.replayFile = *file;
      continue;
    }
    if (auto speed = OptionValue(args, i, "--speed", missing)) {
      const auto value = PositiveNumber(*speed);
      if (missing || !value) return fail("option '--speed' needs a number above 0, such as 4");
      result.replaySpeed = *value;
      continue;
    }
    const bool option = arg.size() >= 2 && (arg[0] == '-' || (dialect.slashHelp && arg[0] == '/'));
    if (!option) {
      if (dialect.ignoreOperands) continue;
      return fail("unexpected argument '" + arg + "'");
    }
    if (!dialect.qtOptions || arg[0] != '-') return fail("unknown option '" + arg + "'");

    // Qt takes its options with one dash or two, and a value after '=' or as
    // the next argument.
    std::string_view name(arg);
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    const auto equals = name.find('=');
    const bool hasInlineValue = equals != std::string_view::npos;
    if (hasInlineValue) name = name.substr(0, equals);

    if (Contains(kQtValueOptions, name)) {
      if (!hasInlineValue) {
        if (i + 1 >= args.size()) return fail("option '" + arg + "' needs a value");
        ++i;
      }
      if (name == "platform") result.platformGiven = true;
      continue;
    }
    if (Contains(kQtFlagOptions, name) && !hasInlineValue) continue;
    return fail("unknown option '" + arg + "'");
  }
  if (!result.checkFile && (result.profile != checker::kDefaultProfile || result.timeScale != 1.0))
    return fail("options '--profile' and '--time-scale' go with '--check'");
  if (result.firmware && !result.programBoard) return fail("option '--firmware' goes with '--program-board PORT'");
  if (result.simulate && result.programBoard) return fail("options '--simulate' and '--program-board' exclude each other");
  if (!result.replayFile && result.replaySpeed != 1.0) return fail("option '--speed' goes with '--replay FILE'");
  if (result.replayFile && (result.demo || result.simulate || result.checkFile || result.programBoard))
    return fail("option '--replay' shows a recording instead of a board: it goes with none of '--demo', '--simulate', "
                "'--check' and '--program-board'");
  return result;
}

std::string UsageText(const CommandLineDialect& dialect) {
  if (dialect.usageForABox) {
    // A box wraps its own lines: one paragraph a line, no columns to align.
    return "Usage: brindel [--demo] [--simulate FILE.hex] [--program-board PORT [--firmware FILE.hex]] "
           "[--check FILE [--profile NAME] [--time-scale N]] [--replay FILE [--speed N]]\n"
           "\n"
           "Shows the road-signal demonstration board on the COM port chosen in the window.\n"
           "\n"
           "--demo\tUse a simulated board built into the program instead of the COM port, "
           "to try Brindel without a board.\n"
           "--simulate FILE.hex\tRun this firmware (Intel HEX) on a simulated ATmega328P inside Brindel and "
           "poll it as a board: the COM entries reach it, and its LEDs are shown beside the window.\n"
           "--program-board PORT\tWrite the board firmware that comes with Brindel into the Arduino Uno or "
           "Nano on PORT (such as COM5) through its bootloader, and check it.\n"
           "--check FILE\tCheck a recording (CSV) the timeline window saved, or another tool wrote: one "
           "line per finding, then a summary. Exit status 0 with no fault, 1 with faults, 2 when the file "
           "cannot be read.\n"
           "--profile NAME\tWith --check: order (the default: order and conflicts), us, uk or de (real-world "
           "durations).\n"
           "--time-scale N\tWith --check: the board runs a real cycle N times faster.\n"
           "--replay FILE\tShow a recording (CSV) in the window and its timeline, as the board sent it, with no board.\n"
           "--speed N\tWith --replay: play it N times faster.\n"
           "--firmware FILE.hex\tWith --program-board: write this Intel HEX file instead (a firmware of your own), "
           "once it has passed its checks.\n"
           "--help, -h, /?\tShow this help.\n"
           "--version\tShow the version.\n"
           "\n"
           "Kandrel.ini in the folder Brindel is started in may name the port as SerPort in its "
           "[Serial] section; that name wins over the window's choice, also with --demo.\n";
  }
  return "Usage: brindel [--demo] [Qt options such as -platform NAME]\n"
         "  or:  brindel --simulate FILE.hex\n"
         "  or:  brindel --program-board PORT [--firmware FILE.hex]\n"
         "  or:  brindel --check FILE [--profile order|us|uk|de] [--time-scale N]\n"
         "  or:  brindel --replay FILE [--speed N]\n"
         "  or:  brindel --help | --version\n"
         "\n"
         "Shows the road-signal demonstration board on the chosen serial port.\n"
         "\n"
         "Options:\n"
         "  --demo      use a simulated board built into the program instead of\n"
         "              the port, to try Brindel without a board\n"
         "  --simulate FILE.hex\n"
         "              run this firmware (Intel HEX) on a simulated ATmega328P\n"
         "              inside Brindel and poll it as a board: the COM entries\n"
         "              reach it, and its LEDs are shown beside the window\n"
         "  --program-board PORT\n"
         "              write the board firmware that comes with Brindel into the\n"
         "              Arduino Uno or Nano on PORT (such as ttyACM0) through its\n"
         "              bootloader, check it, and exit; status 0 only when the\n"
         "              board reads back what was written\n"
         "  --check FILE\n"
         "              check a recording (CSV with at least the elapsed_ms and\n"
         "              byte columns), print one line per finding and a summary,\n"
         "              and exit: 0 with no fault, 1 with faults, 2 when the file\n"
         "              cannot be read; no display needed\n"
         "  --profile NAME\n"
         "              with --check: order (order and conflicts, the default),\n"
         "              us, uk or de (real-world durations)\n"
         "  --time-scale N\n"
         "              with --check: the board runs a real cycle N times faster\n"
         "  --replay FILE\n"
         "              show a recording (CSV, as --check reads) in the window and\n"
         "              its timeline at the pace it was recorded, with no board\n"
         "  --speed N   with --replay: play it N times faster\n"
         "  --firmware FILE.hex\n"
         "              with --program-board: write this Intel HEX file (a\n"
         "              firmware of your own) instead; a file that is not Intel\n"
         "              HEX, has a bad checksum, reaches into the bootloader or\n"
         "              holds no program is refused before anything is written\n"
         "  -h, --help  print this help and exit\n"
         "  --version   print the version and exit\n"
         "\n"
         "The port is the one chosen in the window, unless Kandrel.ini in the current\n"
         "directory names one as SerPort in its [Serial] section; that file wins\n"
         "also with --demo.\n";
}

std::string VersionText() { return std::string("brindel ") + BRINDEL_VERSION; }

std::optional<std::string> MissingDisplayMessage(const CommandLine& commandLine,
                                                 const EnvironmentLookup& environment) {
#if defined(_WIN32) || defined(__APPLE__)
  // The platform always has its own window system there.
  (void)commandLine;
  (void)environment;
  return std::nullopt;
#else
  if (commandLine.platformGiven || !environment("QT_QPA_PLATFORM").empty()) return std::nullopt;
  if (!environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty()) return std::nullopt;
  return std::string("brindel: no display found (DISPLAY is not set); run it under a desktop "
                     "session or with xvfb-run -a brindel") +
         (commandLine.demo ? " --demo" : "");
#endif
}

}  // namespace brindel
