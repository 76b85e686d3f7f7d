// What the window records of polling: the timeline on the window's clock, the
// rows since the latest RUN for Save, and the findings placed on the
// timeline; and polling itself does the same for the window with it or not.
#include "lesson_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "demo_line.h"
#include "fake_polling_host.h"
#include "poll_script.h"
#include "recording_csv.h"
#include "temp_dir.h"

namespace brindel::timeline {
namespace {

using namespace std::chrono_literals;

struct FakeClocks {
  Millis steady = 50000;
  std::int64_t wall = 1798939500000;  // 2027-01-03T01:25:00Z
  LessonClocks Clocks() {
    return {[this] { return steady; }, [this] { return wall; }};
  }
  void Advance(Millis ms) {
    steady += ms;
    wall += ms;
  }
};

void PollScript(LessonSession& session, FakeClocks& clocks, const std::string& script, int speed = 50) {
  for (const auto& poll : checker::test::PollScript(script)) {
    clocks.Advance(100);
    session.Polled(poll.byte, speed, poll.byte ? kStatusResponding : kStatusNotResponding);
  }
}

TEST(LessonSession, RowsRunFromTheLatestRunAndFindingsLandOnTheTimeline) {
  FakeClocks clocks;
  LessonSession session(clocks.Clocks());
  int changes = 0;
  session.SetChanged([&changes] { ++changes; });
  session.Ran(kStatusConnected);
  PollScript(session, clocks, "A5 E10 F3 E2");
  session.Stopped(kStatusStopped);
  EXPECT_EQ(changes, 1 + 20 + 1);

  // The conflict began at poll 16, 1.6 s after RUN (the timeline starts at 0 with the session).
  ASSERT_EQ(session.Timeline().Findings().size(), 1u);
  const FindingMark& mark = session.Timeline().Findings()[0];
  EXPECT_EQ(mark.timeMs, 1600);
  EXPECT_EQ(mark.finding.rule, checker::RuleId::Conflict);
  EXPECT_EQ(session.Timeline().Statuses().back().text, kStatusStopped);

  std::ostringstream csv;
  session.WriteCsv(csv);
  std::istringstream lines(csv.str());
  std::string header, first, sixteenth;
  std::getline(lines, header);
  std::getline(lines, first);
  for (int i = 0; i < 15; ++i) std::getline(lines, sixteenth);
  EXPECT_EQ(header, checker::kRecordingHeader);
  EXPECT_TRUE(first.starts_with("100,2027-01-03T")) << first;
  EXPECT_TRUE(first.ends_with(",41,A,dark,dark,Target responding!,50")) << first;
  EXPECT_TRUE(sixteenth.ends_with(",46,F,green,walk,Target responding!,50")) << sixteenth;

  // RUN again: a new recording from 0, the timeline runs on.
  clocks.Advance(10000);
  session.Ran(kStatusConnected);
  PollScript(session, clocks, "E2");
  EXPECT_EQ(session.RowCount(), 2u);
  std::ostringstream again;
  session.WriteCsv(again);
  EXPECT_NE(again.str().find("\n100,"), std::string::npos);
  EXPECT_EQ(session.Timeline().Runs(Row::Lamp).size(), 3u);  // dark, green; a green after the gap
}

TEST(LessonSession, NewThresholdsCheckTheSessionAgain) {
  FakeClocks clocks;
  LessonSession session(clocks.Clocks());
  session.Ran(kStatusConnected);
  PollScript(session, clocks, "A5 E50 H20 K10 L70 K30 E50");
  EXPECT_TRUE(session.Timeline().Findings().empty());
  session.SetSettings({checker::ProfileByName("us")->thresholds, 1.0});
  ASSERT_EQ(session.Timeline().Findings().size(), 1u);
  EXPECT_EQ(session.Timeline().Findings()[0].finding.rule, checker::RuleId::ShortAmber);
  session.SetSettings({checker::ProfileByName("order")->thresholds, 1.0});
  EXPECT_TRUE(session.Timeline().Findings().empty());
}

// The observer sees every RUN, poll and STOP, and the window sees the same
// with it as without it.
TEST(LessonSession, PollingTellsTheObserverAndTheWindowSeesNoDifference) {
  auto poll = [](LessonSession* observer, test::FakePollingHost& host) {
    test::TempCwd cwd;
    host.slider = 1;
    TargetPolling polling(host);
    polling.m_comm.m_strPort = "Com4";
    simboard::TimePoint now{};
    polling.m_comm.SetComLine(simboard::DemoLineSource([&now] { return now; }));
    polling.SetObserver(observer);
    polling.OnRun();
    for (int tick = 0; tick < 40; ++tick) {
      now += 100ms;
      polling.OnTimer(kTickTimerId);
    }
    polling.OnStop();
  };
  test::FakePollingHost plain, observed;
  poll(nullptr, plain);
  FakeClocks clocks;
  LessonSession session(clocks.Clocks());
  poll(&session, observed);
  EXPECT_EQ(observed.order, plain.order);
  EXPECT_EQ(observed.pushes, plain.pushes);
  EXPECT_EQ(session.RowCount(), 40u);
  EXPECT_EQ(session.Timeline().Statuses().front().text, kStatusConnected);
  EXPECT_EQ(session.Timeline().Statuses().back().text, kStatusStopped);
  std::set<int> lamps;
  for (const auto& run : session.Timeline().Runs(Row::Lamp)) lamps.insert(run.value);
  EXPECT_EQ(lamps, (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace brindel::timeline
