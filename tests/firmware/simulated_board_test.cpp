// A firmware file on the simulated chip inside the window (--simulate, the
// menu's "Try a firmware on the simulated board"): the window polls it as a
// board, the caption names the file, the chip's LEDs are shown beside the
// lamps and agree with them; a firmware that hangs or stops is said in words
// while the window stays responsive and STOP works.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "chip_rig.h"
#include "simulated_chip.h"
#include "window_rig.h"

namespace brindel::test {
namespace {

// The window's seven indicators for the chip's five LEDs.
std::array<bool, 7> IndicatorsLit(const SimulatedChip::Leds& leds) {
  const bool red = leds[0], amber = leds[1], green = leds[2], walk = leds[3], dontWalk = leds[4];
  return {green, amber, red, !green && !amber && !red, walk, dontWalk, !walk && !dontWalk};
}

std::unique_ptr<SimulatedChip> StartChip(const std::string& file, std::string* error) {
  return SimulatedChip::Start(file, error, BRINDEL_TARGET_PATH);
}

class SimulatedBoardTest : public ::testing::Test {
 protected:
  void Attach(const std::string& file) {
    std::string error;
    std::unique_ptr<SimulatedChip> chip = StartChip(file, &error);
    ASSERT_TRUE(chip) << error;
    window.dlg->AttachSimulatedChip(std::move(chip));
    ASSERT_NE(window.dlg->SimulatedChipPanel(), nullptr);
  }
  // A firmware of a few instructions, as Intel HEX.
  std::string Write(const std::string& name, const std::string& text) {
    window.cwd.WriteFile(name, text);
    return (window.cwd.Path() / name).string();
  }
  WindowRig window;
};

class SimulatedFirmware : public SimulatedBoardTest, public ::testing::WithParamInterface<const char*> {};

// Our own firmware and both examples: the lamps follow the chip, and the
// LEDs beside them agree with them. The window shows a code a poll or so
// after the chip lit its LEDs for it, and on a loaded machine later still,
// so the check is of order, not of time: the lamps go through the chip's
// states in the chip's order, skipping some at most, never showing one the
// chip did not light.
TEST_P(SimulatedFirmware, TheLampsFollowAndTheChipsLedsAgreeWithThem) {
  const std::string file = GetParam();
  ASSERT_NO_FATAL_FAILURE(Attach(file));
  const std::string name = std::filesystem::path(file).filename().string();
  EXPECT_EQ(window.dlg->windowTitle().toStdString(), "Brindel \u2014 simulated ATmega328P running " + name);
  window.SetSlider(1);
  using Lit = std::array<bool, 7>;
  std::vector<Lit> shown;      // the window's lamps, each change once
  // The chip's LEDs, each change once, from its reset on: every pin an
  // input then, every LED dark, as the window is before its first code.
  std::vector<Lit> chipLit{IndicatorsLit(SimulatedChip::Leds{})};
  const auto addChange = [](std::vector<Lit>& states, const Lit& lit) {
    if (states.empty() || states.back() != lit) states.push_back(lit);
  };
  window.ticks.afterTick = [&] {
    window.dlg->SimulatedChipPanel()->Refresh();
    addChange(chipLit, IndicatorsLit(window.dlg->SimulatedChipPanel()->Chip().LedsLit()));
    if (window.Status() == "Target responding!") addChange(shown, window.Shown());
  };
  window.Run();
  EXPECT_TRUE(window.WaitUntil([&] { return shown.size() >= 6; }, kUnderAsan ? 20000 : 10000))
      << "the lamps stay still after RUN";
  window.ticks.afterTick = nullptr;
  // The chip's record may come a little after the code it sent: read it once more.
  window.dlg->SimulatedChipPanel()->Refresh();
  addChange(chipLit, IndicatorsLit(window.dlg->SimulatedChipPanel()->Chip().LedsLit()));
  // For a person to look at: the window and the chip beside it.
  const std::string stem = std::filesystem::path(file).stem().string();
  window.dlg->grab().save(QString::fromStdString(BRINDEL_TEST_OUTPUT_DIR "/simulated-" + stem + "-window.png"));
  window.dlg->SimulatedChipPanel()->grab().save(QString::fromStdString(BRINDEL_TEST_OUTPUT_DIR "/simulated-" + stem + "-chip.png"));
  window.Stop();
  std::size_t at = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    while (at < chipLit.size() && chipLit[at] != shown[i]) ++at;
    ASSERT_LT(at, chipLit.size()) << "the window's state " << i << " of " << shown.size()
                                  << " is not one the chip lit next (" << chipLit.size() << " chip states)";
  }
  EXPECT_EQ(window.dlg->SimulatedChipPanel()->Warning(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, SimulatedFirmware,
                         ::testing::Values(BRINDEL_FIRMWARE_HEX_FILE, BRINDEL_EXAMPLE_DIR "/traffic_light.hex",
                                           BRINDEL_EXAMPLE_DIR "/faulty_traffic_light.hex"),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// A firmware that loops for ever sending nothing: the window says so in
// words within its 5 s and the status line gives up, while ticks go on and
// STOP ends polling.
TEST_F(SimulatedBoardTest, AFirmwareThatSendsNothingIsSaidInWordsAndStopStillWorks) {
  ASSERT_NO_FATAL_FAILURE(Attach(Write("loop.hex", ":02000000FFCF30\n:00000001FF\n")));  // rjmp .-2
  window.Run();
  const int ticksBefore = window.ticks.Count();
  ASSERT_TRUE(window.WaitUntil(
      [&] { return window.dlg->SimulatedChipPanel()->Warning().startsWith("The simulated chip has sent nothing for 5 s"); },
      8000))
      << window.dlg->SimulatedChipPanel()->Warning().toStdString();
  EXPECT_GE(window.ticks.Count() - ticksBefore, 40) << "the window kept ticking";
  EXPECT_TRUE(window.WaitUntil([&] { return window.Status() == "Target NOT responding!"; }, 3000))
      << window.Status().toStdString();
  window.Stop();
  EXPECT_FALSE(window.dlg->IsPolling());
  window.dlg->SimulatedChipPanel()->Refresh();
  EXPECT_EQ(window.dlg->SimulatedChipPanel()->Warning(), "") << "silence counts only while polling";
}

// A firmware that stops the chip (interrupts off, then sleep): the
// simulator ends, and the panel says so; RUN then finds no line and says so
// in its box, which is closed, and the window goes on.
TEST_F(SimulatedBoardTest, AFirmwareThatStopsTheChipIsSaidInWords) {
  ASSERT_NO_FATAL_FAILURE(Attach(Write("stop.hex", ":04000000F894889553\n:00000001FF\n")));  // cli; sleep
  EXPECT_TRUE(window.WaitUntil(
      [&] { return window.dlg->SimulatedChipPanel()->Warning().startsWith("The simulated chip has stopped"); }, 5000))
      << window.dlg->SimulatedChipPanel()->Warning().toStdString();
  BoxCloser closer;
  window.Run();
  EXPECT_TRUE(window.WaitUntil([&] { return closer.Closed() >= 1 || window.dlg->IsPolling(); }, 5000));
  window.Stop();
  EXPECT_FALSE(window.dlg->IsPolling());
}

// The menu entry: a file is asked for, and the window then polls the chip
// running it.
TEST_F(SimulatedBoardTest, TheMenuEntryRunsTheFileChosenOnTheChip) {
  ::setenv("BRINDEL_BOARD_SIM", BRINDEL_TARGET_PATH, 1);
  int asked = 0;
  window.dlg->SetFirmwareFileChooser([&] {
    ++asked;
    return std::optional<std::filesystem::path>(BRINDEL_EXAMPLE_DIR "/traffic_light.hex");
  });
  window.dlg->OnTrySimulatedBoard();
  ::unsetenv("BRINDEL_BOARD_SIM");
  EXPECT_EQ(asked, 1);
  ASSERT_NE(window.dlg->SimulatedChipPanel(), nullptr);
  EXPECT_TRUE(window.dlg->windowTitle().endsWith("running traffic_light.hex"));
  window.Run();
  EXPECT_TRUE(window.WaitUntil([&] { return window.Status() == "Target responding!"; }, 5000))
      << window.Status().toStdString();
  window.Stop();
}

TEST(SimulatedChip, ABadFileIsRefusedBeforeTheSimulatorStarts) {
  TempCwd cwd;
  cwd.WriteFile("bad.hex", ":100000000C9434000C9446000C9446000C944600AB\n:00000001FF\n");
  std::string error;
  EXPECT_FALSE(StartChip((cwd.Path() / "bad.hex").string(), &error));
  EXPECT_EQ(error, "Cannot run bad.hex on the simulated chip: line 1: checksum mismatch.");
  EXPECT_FALSE(SimulatedChip::Start(BRINDEL_EXAMPLE_DIR "/traffic_light.hex", &error, "/no/such/simulator"));
  EXPECT_EQ(error, "The simulated chip did not start: cannot start /no/such/simulator");
}

}  // namespace
}  // namespace brindel::test
