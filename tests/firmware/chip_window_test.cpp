// End to end: the real window (offscreen) polls the firmware running on the
// simulated chip through its pseudo-terminal, and its lamps follow the LEDs;
// also with the chip as an Uno, which resets and runs its bootloader at RUN.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "chip_rig.h"
#include "program_board_dlg.h"
#include "run_command.h"
#include "window_rig.h"

namespace brindel::test {
namespace {

using Display = std::array<bool, 7>;

// Consecutive repeats dropped: the displays in the order they came.
std::vector<Display> Changes(const std::vector<Display>& displays) {
  std::vector<Display> changes;
  for (const Display& display : displays) {
    if (changes.empty() || changes.back() != display) changes.push_back(display);
  }
  return changes;
}

// At the Fast end, where phases are shortest (300 ms, three ticks).
TEST(ChipWindow, LampsFollowTheChipsLedsAtTheFastEnd) {
  ChipRig chip;
  ASSERT_FALSE(chip.SlavePath().empty());
  // Plugged in before the window starts: the power-up code has gone out,
  // and the port's opening drops it.
  WindowRig window;
  ASSERT_TRUE(window.WaitUntil([&] { return !SentCodes(chip.Log()).empty(); }, 5000));
  window.MapCom4(chip.SlavePath());
  window.SetSlider(1);
  std::vector<Display> shown = {window.Shown()};
  window.ticks.afterTick = [&] { shown.push_back(window.Shown()); };
  window.Run();
  ASSERT_TRUE(window.WaitUntil([&] { return window.Status() == "Target responding!"; }, 5000)) << window.Status().toStdString();
  // Two rounds of the plan and more: about 2 s, longer on a loaded machine.
  EXPECT_TRUE(window.WaitUntil([&] { return Changes(shown).size() >= 12; }, 20000));
  window.ticks.afterTick = nullptr;
  window.Stop();

  const auto log = chip.Log();
  EXPECT_TRUE(LedsMatchEveryCode(log));
  std::vector<Display> sent;
  for (char code : SentCodes(log)) sent.push_back(IndicatorsFor(code));
  const auto chipChanges = Changes(sent);
  const auto windowChanges = Changes(shown);

  // Every phase of the plan came through: dark, green, amber, red, walk.
  EXPECT_GE(windowChanges.size(), 10u);
  for (char code : {'A', 'E', 'H', 'K', 'L'}) {
    EXPECT_NE(std::find(windowChanges.begin(), windowChanges.end(), IndicatorsFor(code)), windowChanges.end()) << code;
  }
  // The window showed what the LEDs showed, change for change; at STOP at
  // most the last answer was still on its way.
  ASSERT_LE(windowChanges.size(), chipChanges.size());
  EXPECT_GE(windowChanges.size() + 1, chipChanges.size());
  EXPECT_TRUE(std::equal(windowChanges.begin(), windowChanges.end(), chipChanges.begin()));
}

}  // namespace
}  // namespace brindel::test

#if defined(BRINDEL_OPTIBOOT_HEX)
#include "bootloaders.h"
#include "modem_line_client.h"

namespace brindel::test {
namespace {

// The window against the chip as an Uno, whose bootloader runs after every
// reset and which resets whenever its port is opened (RUN): the speed byte
// of RUN is lost in the reset or reaches the bootloader, never the firmware,
// and the exchange must still start by itself.
enum class RunScenario { FirstRun, StopThenRun, RunAgainWhileTheBootloaderRuns };

struct UnoCase {
  Bootloader boot;
  RunScenario scenario;
};

void PrintTo(const UnoCase& c, std::ostream* out) { *out << c.boot.name << " " << static_cast<int>(c.scenario); }

std::string CaseName(const UnoCase& c) {
  static constexpr const char* kScenarios[] = {"FirstRun", "StopThenRun", "RunAgainWhileTheBootloaderRuns"};
  return std::string(c.boot.name) + "_" + kScenarios[static_cast<int>(c.scenario)];
}

int ExternalResets(const std::vector<ChipEvent>& log) {
  int count = 0;
  for (const ChipEvent& event : log) count += event.kind == ChipEvent::Kind::Reset && event.cause == "external";
  return count;
}

// The resets and modem-line changes, with the chip's times, for a failure's message.
std::string ResetsAndLines(const std::vector<ChipEvent>& log) {
  std::string said;
  for (const ChipEvent& event : log) {
    if (event.kind == ChipEvent::Kind::Reset) said += " reset(" + event.cause + ")@" + std::to_string(event.micros);
    if (event.kind == ChipEvent::Kind::Lines)
      said += std::string(" dtr=") + (event.dtr ? "1" : "0") + "@" + std::to_string(event.micros);
  }
  return said;
}

class UnoWindow : public ::testing::TestWithParam<UnoCase> {};

TEST_P(UnoWindow, LampsMoveSoonAfterRun) {
  using Clock = std::chrono::steady_clock;
  const UnoCase c = GetParam();
  ChipRig chip({"--bootloader", c.boot.hex});
  ASSERT_FALSE(chip.SlavePath().empty());
  WindowRig window;
  // Plugged in before: the firmware has started and said its power-up code.
  ASSERT_TRUE(window.WaitUntil([&] { return SentCodes(SinceAppStarted(chip.Log())).find('A') != std::string::npos; },
                               5000));
  window.MapCom4(chip.SlavePath());
  window.SetSlider(1);
  // What the window showed from the first code of this RUN on; till then it
  // shows what it showed before.
  std::vector<Display> shown;
  window.ticks.afterTick = [&] {
    if (window.Status() == "Target responding!") shown.push_back(window.Shown());
  };
  const auto moving = [&] { return !shown.empty() && shown.back() != IndicatorsFor('A'); };
  const int waitMs = kUnderAsan ? 20000 : 10000;

  // A box that nobody closes would hold the test in its loop for good: one
  // that comes is closed and counted, and only the RUN while the port is
  // held may bring one.
  BoxCloser boxes;
  int expectedBoxes = 0;
  int opens = 1;
  // The window has not known the chip's line until now, so a reset before
  // this RUN is another program's open of it: in a parallel run, one that
  // opened a pseudo-terminal by the number this line had just been given.
  const int resetsBeforeRun = ExternalResets(chip.Log());
  window.Run();
  if (c.scenario == RunScenario::StopThenRun) {
    ASSERT_TRUE(window.WaitUntil(moving, waitMs)) << "first RUN";
    window.Stop();
    window.Pump(300);
    shown.clear();
    window.Run();
    ++opens;
  } else if (c.scenario == RunScenario::RunAgainWhileTheBootloaderRuns) {
    window.Pump(250);  // past the start-up, the bootloader waits for a programmer
    ASSERT_EQ(ExternalResets(chip.Log()) - resetsBeforeRun, 1);
    // The second RUN came while the bootloader still ran.
    const auto log = chip.Log();
    bool handedOver = false;
    for (const ChipEvent& event : log) {
      if (event.kind == ChipEvent::Kind::Reset) handedOver = false;
      if (event.kind == ChipEvent::Kind::AppStarted) handedOver = true;
    }
    ASSERT_FALSE(handedOver) << "the bootloader had already handed over";
    // The port is still held, so this RUN's open is refused ("in use") and
    // the exchange goes on on the held one; but the open itself, as it
    // raises DTR, has reset the board once more.
    window.Run();
    EXPECT_EQ(boxes.Closed(), 1) << boxes.LastText();
    expectedBoxes = 1;
    ++opens;
  }
  const auto run = Clock::now();
  ASSERT_TRUE(window.WaitUntil([&] { return window.Status() == "Target responding!"; }, waitMs))
      << window.Status().toStdString();
  const auto responding = Clock::now();
  ASSERT_TRUE(window.WaitUntil(moving, waitMs)) << "the lamps stay dark";
  const auto moved = Clock::now();
  // Round the plan and more, then STOP.
  EXPECT_TRUE(window.WaitUntil([&] { return Changes(shown).size() >= 8; }, waitMs));
  window.ticks.afterTick = nullptr;
  window.Stop();
  EXPECT_EQ(boxes.Closed(), expectedBoxes) << "last box: " << boxes.LastText();

  const auto ms = [&](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - run).count();
  };
  // A figure for the firmware's README, not a limit: from the last RUN to the
  // first code shown, and to the first phase change at the Fast end.
  std::printf("%s: RUN to first code %lld ms, to first phase change %lld ms\n", CaseName(c).c_str(),
              static_cast<long long>(ms(responding)), static_cast<long long>(ms(moved)));
  RecordProperty("run_to_first_code_ms", static_cast<int>(ms(responding)));
  RecordProperty("run_to_first_phase_change_ms", static_cast<int>(ms(moved)));

  const auto log = chip.Log();
  EXPECT_EQ(ExternalResets(log) - resetsBeforeRun, opens) << "each RUN reset the board:" << ResetsAndLines(log);
  const auto firmware = SinceAppStarted(log);
  EXPECT_TRUE(LedsMatchEveryCode(firmware));
  // The window showed the firmware's codes since it last started, change for
  // change: its lamps moved because the firmware's did.
  std::vector<Display> sent;
  for (char code : SentCodes(firmware)) sent.push_back(IndicatorsFor(code));
  const auto chipChanges = Changes(sent);
  const auto windowChanges = Changes(shown);
  ASSERT_LE(windowChanges.size(), chipChanges.size());
  EXPECT_TRUE(std::equal(windowChanges.begin(), windowChanges.end(), chipChanges.begin()));
}

std::vector<UnoCase> UnoCases() {
  std::vector<UnoCase> cases;
  for (const Bootloader& boot : kBootloaders) {
    for (RunScenario scenario :
         {RunScenario::FirstRun, RunScenario::StopThenRun, RunScenario::RunAgainWhileTheBootloaderRuns}) {
      cases.push_back({boot, scenario});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, UnoWindow, ::testing::ValuesIn(UnoCases()),
                         [](const auto& info) { return CaseName(info.param); });

// avrdude only fails to begin when a loaded machine simulates the chip too
// slowly; a read-back that differs is never tried again.
void ExpectAvrdudeReadsBack(const ChipRig& chip, const Bootloader& boot, const std::string& hex) {
  CommandResult verified;
  for (int attempt = 0; attempt < 3; ++attempt) {
    verified = RunCommand(WithModemLines(chip.ModemLinesDir(),
                                         {BRINDEL_AVRDUDE, "-p", "atmega328p", "-c", "arduino", "-P", chip.SlavePath(),
                                          "-b", std::to_string(boot.baud), "-D", "-U", "flash:v:" + hex + ":i"}),
                          /*withStderr=*/true);
    if (verified.output.find("initialization failed") == std::string::npos) break;
  }
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_NE(verified.output.find("bytes of flash verified"), std::string::npos) << verified.output;
}

// Runs a menu entry's handler, which comes back once the progress window is
// closed: the window's result, closed as soon as it has finished.
std::optional<BoardJobView> ProgramFromTheMenu(const std::function<void()>& entry) {
  std::optional<BoardJobView> result;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<CProgramBoardDlg*>(QApplication::activeModalWidget());
    if (progress == nullptr || !progress->View().finished) return;
    result = progress->View();
    progress->m_button->click();
  });
  watch.start(20);
  entry();
  return result;
}

// RUN at Fast: the lamps change phase at least three times.
void ExpectLampsMoveAfterRun(WindowRig& window) {
  window.SetSlider(1);
  std::vector<Display> shown;
  window.ticks.afterTick = [&] {
    if (window.Status() == "Target responding!") shown.push_back(window.Shown());
  };
  window.Run();
  EXPECT_TRUE(window.WaitUntil([&] { return Changes(shown).size() >= 3; }, kUnderAsan ? 20000 : 10000))
      << "the lamps stay dark after RUN";
  window.ticks.afterTick = nullptr;
  window.Stop();
}

// A new Uno as it comes from the shop, blank, straight on the line or behind
// an FTDI adapter's 16 ms latency timer: the window's menu entry puts the
// firmware on it through its own bootloader, avrdude reads back exactly that
// image, and RUN then moves the lamps.
class BlankUno : public ::testing::TestWithParam<BehindAdapter> {};

TEST_P(BlankUno, TheMenuProgramsItAndRunMovesTheLamps) {
  const Bootloader& boot = GetParam().boot;
  ChipRig chip({"--bootloader", boot.hex, "--latency", std::to_string(GetParam().latencyMs)}, /*firmware=*/"");
  ASSERT_FALSE(chip.SlavePath().empty());
  WindowRig window;
  window.MapCom4(chip.SlavePath());

  // The menu entry: back once the progress window is closed.
  const std::optional<BoardJobView> result = ProgramFromTheMenu([&] { window.dlg->OnProgramBoard(); });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->succeeded) << result->result;
  EXPECT_NE(result->result.find("Press RUN."), std::string::npos) << result->result;

  ExpectAvrdudeReadsBack(chip, boot, BRINDEL_FIRMWARE_HEX);

  ExpectLampsMoveAfterRun(window);
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, BlankUno, ::testing::ValuesIn(EachBootloaderBehindEachAdapter()),
                         [](const auto& info) { return CaseName(info.param); });

// A student's own .hex through the menu's file entry, on each bootloader:
// avrdude reads back the file's bytes, and RUN then moves the lamps as the
// student's controller drives them.
class BlankUnoWithAFile : public ::testing::TestWithParam<Bootloader> {};

TEST_P(BlankUnoWithAFile, TheFileEntryPutsTheStudentsHexOnIt) {
  const Bootloader& boot = GetParam();
  ChipRig chip({"--bootloader", boot.hex}, /*firmware=*/"");
  ASSERT_FALSE(chip.SlavePath().empty());
  WindowRig window;
  window.MapCom4(chip.SlavePath());
  int asked = 0;
  window.dlg->SetFirmwareFileChooser([&] {
    ++asked;
    return std::optional<std::filesystem::path>(BRINDEL_EXAMPLE_HEX);
  });

  const std::optional<BoardJobView> result = ProgramFromTheMenu([&] { window.dlg->OnProgramBoardWithFile(); });
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->succeeded) << result->result;

  ExpectAvrdudeReadsBack(chip, boot, BRINDEL_EXAMPLE_HEX);

  ExpectLampsMoveAfterRun(window);
  EXPECT_TRUE(LedsMatchEveryCode(SinceAppStarted(chip.Log())));
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, BlankUnoWithAFile, ::testing::ValuesIn(kBootloaders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brindel::test
#endif  // the bootloaders are there
