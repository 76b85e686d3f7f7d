// The simulated board's rules in-process against a PC that polls as the
// window does, on a simulated clock: stalls, STOP and RUN, lost and doubled
// bytes, RUN pressed while polling, and every phase at every pace.
#include <gtest/gtest.h>

#include "board_on_a_line.h"
#include "phase_plan.h"
#include "polling_pc.h"

namespace brindel::test {
namespace {

using namespace std::chrono_literals;
using simboard::FaultModes;

TEST(BoardExchange, StallsOfTheProgramAreAbsorbed) {
  BoardOnALine line;
  ExpectStallsAbsorbed(line, /*simulated=*/true);
}

TEST(BoardExchange, StrayCodesAreDrained) {
  BoardOnALine line;
  ExpectStrayCodesDrained(line);
}

TEST(BoardExchange, MishapsLeaveAtMostOneCodeWaiting) {
  BoardOnALine line;
  ExpectMishapsHealed(line, /*simulated=*/true);
}

TEST(BoardExchange, RandomMishapsLeaveAtMostOneCodeWaiting) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BoardOnALine line;
    ExpectRandomMishapsHealed(line, seed, 10 * 60 * 1000, /*simulated=*/true);
  }
}

TEST(BoardExchange, RunAfterStopStartsAtOnce) {
  BoardOnALine line;
  ExpectRunAfterStopStartsAtOnce(line);
}

TEST(BoardExchange, LostBytesAreRecoveredByTheResend) {
  BoardOnALine line;
  ExpectLostBytesRecovered(line);
}

TEST(BoardExchange, EveryPhaseIsSeenAtEveryPace) {
  for (const int speed : {1, 2, 3, 50, 100}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    BoardOnALine line;
    ExpectEveryPhaseSeen(line, static_cast<std::uint8_t>(speed), simboard::PhaseDuration(speed).count(),
                         /*simulated=*/true);
  }
}

// The burst fault puts several codes on the line for one byte; each of them
// is owed an answer, so the next burst waits until all are answered.
TEST(BoardExchange, BurstIsAnsweredCodeForCodeBeforeTheNext) {
  FaultModes faults;
  faults.burst = 4;
  BoardOnALine line(faults);
  PollingPc pc(line);
  pc.Run(50);
  const auto ticks = pc.PollFor(3000);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_TRUE(ticks[i].code) << "tick " << i;
    EXPECT_EQ(ticks[i].waiting, 4 - i % 4) << "tick " << i;
  }
}

}  // namespace
}  // namespace brindel::test
