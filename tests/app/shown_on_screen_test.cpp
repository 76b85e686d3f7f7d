// What a window last put on the screen: a tick repeating it needs nothing
// done, any difference (first time included) needs the change.
#include <gtest/gtest.h>

#include "shown_on_screen.h"

namespace brindel {
namespace {

TEST(ShownOnScreen, OnlyADifferenceFromTheLastShownNeedsWork) {
  ShownIndicators shown;
  // Every indicator needs setting once, shown or hidden.
  for (std::size_t i = 0; i < kIndicatorCount; ++i) {
    EXPECT_TRUE(shown.NeedsChange(static_cast<Indicator>(i), i % 2 == 0)) << i;
  }
  struct Step {
    Indicator indicator;
    bool show;
    bool needsChange;
  };
  const Step steps[] = {
      {Indicator::GreenLamp, true, false},  {Indicator::GreenLamp, false, true}, {Indicator::GreenLamp, false, false},
      {Indicator::AmberLamp, false, false}, {Indicator::AmberLamp, true, true},  {Indicator::Walk, true, false},
      {Indicator::PedestrianDark, true, false}, {Indicator::DontWalk, false, false}, {Indicator::DontWalk, true, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(shown.NeedsChange(step.indicator, step.show), step.needsChange)
        << IndexOf(step.indicator) << " " << step.show;
  }

  EXPECT_TRUE(shown.PhaseChanged({Lamp::Green, Pedestrian::Walk}));
  EXPECT_FALSE(shown.PhaseChanged({Lamp::Green, Pedestrian::Walk}));
  EXPECT_TRUE(shown.PhaseChanged({Lamp::Green, Pedestrian::DontWalk}));
  EXPECT_TRUE(shown.PhaseChanged({Lamp::Red, Pedestrian::DontWalk}));
  EXPECT_FALSE(shown.PhaseChanged({Lamp::Red, Pedestrian::DontWalk}));

  PushedMembers pushed;
  EXPECT_TRUE(pushed.Differ("", 50)) << "nothing pushed yet";
  pushed.Note("Target responding!", 50);
  EXPECT_FALSE(pushed.Differ("Target responding!", 50));
  EXPECT_TRUE(pushed.Differ("Target responding!", 51));
  EXPECT_TRUE(pushed.Differ("Target NOT responding!", 50));
}

}  // namespace
}  // namespace brindel
