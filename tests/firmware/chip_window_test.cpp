// End to end: the real window (offscreen) polls the firmware running on the
// simulated chip through its pseudo-terminal, and its lamps follow the LEDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "chip_rig.h"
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
