// The built firmware on the simulated chip, polled through its
// pseudo-terminal by a PC that keeps the window's rules to the letter, in
// real time: stalls, STOP and RUN, lost and doubled bytes, RUN pressed while
// polling, and every phase at every pace.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "board_rules.h"
#include "chip_rig.h"
#include "polling_pc.h"
#include "tick_models.h"

namespace brindel::test {
namespace {

// The chip has said its power-up 'A': it is running, and the code waits.
bool PoweredUp(PcLine& line) {
  for (int i = 0; i < 200 && line.Waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return line.Waiting() == 1;
}

// The chip powered up and its line open, for a fixture with or without a
// parameter; every code it sent named what its LEDs showed.
template <typename Fixture>
class PolledChip : public Fixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.OpenLine());
    line.emplace(rig.LineFd());
    ASSERT_TRUE(PoweredUp(*line));
  }
  void TearDown() override { EXPECT_TRUE(LedsMatchEveryCode(rig.Log())); }

  ChipRig rig;
  std::optional<FdLine> line;
};

using ChipExchangeTest = PolledChip<::testing::Test>;

TEST_F(ChipExchangeTest, StallsOfTheProgramAreAbsorbed) {
  ExpectStallsAbsorbed(*line, /*simulated=*/false);
}

// The power-up 'A' is dropped when the port opens, as it is for a board that
// was already running; its first poll answers that 'A' and gets a code.
TEST_F(ChipExchangeTest, RunAfterStopStartsAtOnce) {
  ExpectRunAfterStopStartsAtOnce(*line);
}

// The chip has just powered up, as an Uno does when its port opens: its 'A'
// waits, and the RUN byte was lost in the reset.
TEST_F(ChipExchangeTest, PowerUpCodeStartsTheExchange) {
  ExpectPowerUpCodeStartsTheExchange(*line, /*simulated=*/false);
}

TEST_F(ChipExchangeTest, LostBytesAreRecoveredByTheResend) {
  ExpectLostBytesRecovered(*line);
}

TEST_F(ChipExchangeTest, MishapsLeaveAtMostOneCodeWaiting) {
  ExpectMishapsHealed(*line, /*simulated=*/false);
}

// Shorter than on the host: the chip runs in real time.
TEST_F(ChipExchangeTest, RandomMishapsLeaveAtMostOneCodeWaiting) {
  ExpectRandomMishapsHealed(*line, 31, 50'000, /*simulated=*/false);
}

// The hosts' timers of the in-process tests, on the chip in real time: 20 s
// of spells of mishaps and calms each, from one seed per timer.
using ChipHostTimers = PolledChip<::testing::TestWithParam<TickModel>>;

TEST_P(ChipHostTimers, RandomMishapsLeaveAtMostOneCodeWaiting) {
  const HealFigures figures =
      ExpectRandomMishapsHealed(*line, 41, 20'000, /*simulated=*/false, GetParam().make(41), GetParam().slack);
  std::printf("%s on the chip: %zu spells, worst backlog %zu at a calm's first tick, %zu from its fifth, %zu from its %zuth\n",
              GetParam().name, figures.spells, figures.worstAtCalm, figures.worstFromFifth, figures.worstSettled,
              SettledTick(false) + 1);
}

INSTANTIATE_TEST_SUITE_P(Models, ChipHostTimers, ::testing::ValuesIn(HostTickModels()),
                         [](const ::testing::TestParamInfo<TickModel>& info) { return std::string(info.param.name); });

// One chip per speed, side by side, so the slowest pace sets the test's time.
TEST(ChipPhases, EveryPhaseIsSeenAtEveryPace) {
  const std::vector<int> speeds = {1, 2, 3, 50, 100};
  std::vector<std::unique_ptr<ChipRig>> rigs;
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    rigs.push_back(std::make_unique<ChipRig>());
    ASSERT_TRUE(rigs.back()->OpenLine());
    FdLine line(rigs.back()->LineFd());
    ASSERT_TRUE(PoweredUp(line));
  }
  std::vector<std::thread> pcs;
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    pcs.emplace_back([&, i] {
      SCOPED_TRACE("speed " + std::to_string(speeds[i]));
      const auto speed = static_cast<std::uint8_t>(speeds[i]);
      FdLine line(rigs[i]->LineFd());
      ExpectEveryPhaseSeen(line, speed, board_phase_ms(speed), /*simulated=*/false);
    });
  }
  for (std::thread& pc : pcs) pc.join();
  for (const auto& rig : rigs) EXPECT_TRUE(LedsMatchEveryCode(rig->Log()));
}

}  // namespace
}  // namespace brindel::test
