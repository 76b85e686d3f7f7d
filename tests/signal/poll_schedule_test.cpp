// The window's tick schedule: a timer that fires late by whatever its clock
// rounds to still ticks every 100 ms on average, and one that stalled does not
// fire a burst after it.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "poll_schedule.h"

namespace brindel {
namespace {

using namespace std::chrono_literals;
using Clock = PollSchedule::Clock;

// A system timer on a clock that moves in steps: a wait armed at `at` ends
// at the first step at or after at + wait.
Clock::time_point StepAfter(Clock::time_point at, Clock::duration wait, Clock::duration step) {
  const auto since = (at + wait).time_since_epoch();
  const auto steps = (since + step - Clock::duration(1)) / step;
  return Clock::time_point(steps * step);
}

struct PollRun {
  std::vector<Clock::duration> gaps;
  Clock::duration total{};
};

// Polling for `ticks` ticks with the window's timer re-armed by the schedule
// after each, on a clock of `step`, each tick handled `work` after it fired.
PollRun Poll(Clock::duration step, int ticks, Clock::duration work = 0ms) {
  PollSchedule schedule(100ms);
  Clock::time_point now(std::chrono::hours(1));
  const Clock::time_point start = now;
  auto fire = StepAfter(now, schedule.Start(now), step);
  PollRun run;
  for (int i = 0; i < ticks; ++i) {
    run.gaps.push_back(fire - now);
    now = fire;
    const auto wait = schedule.Next(now + work);
    fire = StepAfter(now + work, wait, step);
  }
  run.total = now - start;
  return run;
}

TEST(PollSchedule, AveragesThePeriodWhateverTheClockRoundsTo) {
  struct Case {
    const char* clock;
    Clock::duration step;
    Clock::duration mostOff;  // a tick's gap from 100 ms at most
  };
  const Case cases[] = {
      {"Windows' default 64 Hz clock", 15'625us, 15'625us},
      {"a 1 ms clock (timeBeginPeriod(1))", 1ms, 1ms},
      {"a clock of 10 ms", 10ms, 10ms},
      {"a clock finer than a millisecond", 100us, 1ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    const PollRun run = Poll(c.step, 600);
    // 600 ticks in 60 s, to within one step of the clock.
    EXPECT_LE(run.total, 60s + c.step);
    EXPECT_GE(run.total, 60s - c.step);
    for (const auto gap : run.gaps) {
      EXPECT_LE(gap, 100ms + c.mostOff);
      EXPECT_GE(gap, 100ms - c.mostOff);
    }
  }
}

// The plain repeating SetTimer(100) this replaces: every tick seven steps.
TEST(PollSchedule, ARepeatingTimerOnTheSameClockWouldStretchEveryTick) {
  const Clock::time_point start(std::chrono::hours(1));
  auto fire = start;
  for (int i = 0; i < 10; ++i) fire = StepAfter(fire, 100ms, 15'625us);
  EXPECT_EQ(fire - start, 10 * 109'375us);
  EXPECT_LE(Poll(15'625us, 10).total, 1'000ms + 15'625us);
}

TEST(PollSchedule, TheWorkOfATickDoesNotStretchTheNext) {
  const PollRun run = Poll(1ms, 100, 7ms);
  EXPECT_LE(run.total, 10s + 1ms);
  EXPECT_GE(run.total, 10s - 1ms);
}

TEST(PollSchedule, ALateTickIsFollowedByTheRestOfItsPeriodAndAStalledOneByAFreshPeriod) {
  PollSchedule schedule(100ms);
  const Clock::time_point start(std::chrono::hours(1));
  EXPECT_EQ(schedule.Start(start), 100ms);
  // Due at 100 ms, ran at 130: the next is still due at 200.
  EXPECT_EQ(schedule.Next(start + 130ms), 70ms);
  // Due at 200, ran at 199.4: never early, so the wait is rounded up.
  EXPECT_EQ(schedule.Next(start + 199'400us), 101ms);
  // Due at 300, ran at 450 (a window dragged about): the next comes 100 ms
  // on, not at once.
  EXPECT_EQ(schedule.Next(start + 450ms), 100ms);
  EXPECT_EQ(schedule.Next(start + 550ms), 100ms);
  // Due at 750, asked at 749.9995: a millisecond at least.
  EXPECT_EQ(schedule.Next(start + 749'999'500ns), 1ms);
}

}  // namespace
}  // namespace brindel
