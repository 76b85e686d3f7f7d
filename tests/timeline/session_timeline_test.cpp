// The timeline's model: phases per row at poll resolution, quiet polls,
// status changes, and at least ten minutes kept.
#include "session_timeline.h"

#include <gtest/gtest.h>

#include "poll_script.h"

namespace brindel::timeline {
namespace {

struct Expect {
  Millis start;
  Millis end;
  int value;
};

void ExpectRuns(const std::deque<PhaseRun>& runs, const std::vector<Expect>& expected) {
  ASSERT_EQ(runs.size(), expected.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(runs[i].startMs, expected[i].start);
    EXPECT_EQ(runs[i].endMs, expected[i].end);
    EXPECT_EQ(runs[i].value, expected[i].value);
  }
}

void Feed(SessionTimeline& timeline, const std::string& script, Millis offset = 0) {
  for (const auto& poll : checker::test::PollScript(script)) timeline.Poll(offset + poll.timeMs, poll.byte);
}

constexpr int kDark = 0, kGreen = 1, kAmber = 2, kDontWalk = 1, kWalk = 2;

TEST(SessionTimeline, EachRowKeepsItsOwnPhasesAndQuietPollsKeepWhatIsShown) {
  SessionTimeline timeline;
  Feed(timeline, "A5 E10 F3 . ? E5 H2");
  // F is green too: one green run on the lamp row.
  ExpectRuns(timeline.Runs(Row::Lamp), {{100, 600, kDark}, {600, 2600, kGreen}, {2600, 2800, kAmber}});
  // The two quiet polls leave the walk shown.
  ExpectRuns(timeline.Runs(Row::Pedestrian),
             {{100, 600, kDark}, {600, 1600, kDontWalk}, {1600, 2100, kWalk}, {2100, 2800, kDontWalk}});
  ASSERT_EQ(timeline.Quiet().size(), 1u);
  EXPECT_EQ(timeline.Quiet()[0].startMs, 1900);
  EXPECT_EQ(timeline.Quiet()[0].endMs, 2100);
  EXPECT_EQ(timeline.Quiet()[0].polls, 2);
  EXPECT_TRUE(timeline.Quiet()[0].bytes);
  EXPECT_EQ(timeline.LiveEndMs(), 2800);
}

TEST(SessionTimeline, StopEndsThePhasesAndStatusesAreKeptWhenTheyChange) {
  SessionTimeline timeline;
  timeline.Status(0, "Target Connected");
  Feed(timeline, "E3");
  timeline.Status(100, "Target responding!");
  timeline.Status(200, "Target responding!");
  timeline.Stop(350);
  timeline.Status(350, "Target Stopped!");
  Feed(timeline, "E2", 1000);  // RUN again later: the same code is a new phase
  ExpectRuns(timeline.Runs(Row::Lamp), {{100, 400, kGreen}, {1100, 1300, kGreen}});
  ASSERT_EQ(timeline.Statuses().size(), 3u);
  EXPECT_EQ(timeline.Statuses()[1].timeMs, 100);
  EXPECT_EQ(timeline.Statuses()[2].text, "Target Stopped!");
}

TEST(SessionTimeline, KeepsAtLeastTenMinutesAndForgetsWhatIsOlderThanItsHistory) {
  SessionTimeline timeline;
  // 20 minutes of our board's cycle at 2 s phases.
  std::string cycle;
  for (int i = 0; i < 120; ++i) cycle += "E20 H20 K20 L20 K20 ";
  Feed(timeline, "A5 " + cycle);
  const Millis live = timeline.LiveEndMs();
  EXPECT_EQ(live, (5 + 120 * 100) * 100 + 100);
  EXPECT_EQ(timeline.OldestMs(), live - kHistoryMs);
  const auto& runs = timeline.Runs(Row::Lamp);
  EXPECT_LE(runs.front().startMs, live - 10 * 60 * 1000);
  EXPECT_GT(runs.front().endMs, timeline.OldestMs()) << "a run wholly before the history is gone";
  EXPECT_EQ(runs.back().endMs, live);
  // 15 minutes of 10 s cycles, three lamp runs each (K L K is one red).
  EXPECT_NEAR(static_cast<double>(runs.size()), 15 * 60 / 10 * 3, 2);
}

}  // namespace
}  // namespace brindel::timeline
