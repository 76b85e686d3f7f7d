// What a window last put on the screen: a tick repeating it needs nothing
// done, any difference (first time included) needs the change.
#include <gtest/gtest.h>

#include "shown_on_screen.h"

namespace brindel {
namespace {

TEST(ShownOnScreen, OnlyADifferenceFromTheLastShownNeedsWork) {
  ShownPhase shown;
  EXPECT_TRUE(shown.Changed({Lamp::Green, Pedestrian::Walk}));
  EXPECT_FALSE(shown.Changed({Lamp::Green, Pedestrian::Walk}));
  EXPECT_TRUE(shown.Changed({Lamp::Green, Pedestrian::DontWalk}));
  EXPECT_TRUE(shown.Changed({Lamp::Red, Pedestrian::DontWalk}));
  EXPECT_FALSE(shown.Changed({Lamp::Red, Pedestrian::DontWalk}));

  PushedMembers pushed;
  EXPECT_TRUE(pushed.Differ("", 50)) << "nothing pushed yet";
  pushed.Note("Target responding!", 50);
  EXPECT_FALSE(pushed.Differ("Target responding!", 50));
  EXPECT_TRUE(pushed.Differ("Target responding!", 51));
  EXPECT_TRUE(pushed.Differ("Target NOT responding!", 50));
}

}  // namespace
}  // namespace brindel
