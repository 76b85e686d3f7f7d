// The simulated board's rules in-process against PCs whose timers do not
// tick every 100 ms: anything from 90 to 130 ms apart, fixed, in turn, on
// Windows' 15.625 ms clock or at random. After any mishap, from the fifth
// tick the window is at most one code behind (two waiting) and, for a timer
// whose gaps keep to a pattern, has just the one code waiting; gaps at
// random may take two ticks more for that. Steady polling must read a code
// on (nearly) every tick.
#include <gtest/gtest.h>

#include <cstdio>

#include "board_on_a_line.h"
#include "polling_pc.h"
#include "tick_models.h"

namespace brindel::test {
namespace {

constexpr std::uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6};

class HostTimers : public ::testing::TestWithParam<TickModel> {};

TEST_P(HostTimers, RandomMishapsLeaveAtMostOneCodeWaiting) {
  HealFigures all;
  for (const std::uint32_t seed : kSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BoardOnALine line;
    const HealFigures figures = ExpectRandomMishapsHealed(line, seed, 5 * 60 * 1000, /*simulated=*/true,
                                                          GetParam().make(seed * 7919), GetParam().slack);
    all.spells += figures.spells;
    all.worstAtCalm = std::max(all.worstAtCalm, figures.worstAtCalm);
    all.worstFromFifth = std::max(all.worstFromFifth, figures.worstFromFifth);
    all.worstSettled = std::max(all.worstSettled, figures.worstSettled);
    all.settledTicks += figures.settledTicks;
    all.settledEmpty += figures.settledEmpty;
  }
  std::printf("%s: %zu spells, worst backlog %zu at a calm's first tick, %zu from its fifth, %zu from its %zuth; "
              "%zu of %zu ticks from then empty\n",
              GetParam().name, all.spells, all.worstAtCalm, all.worstFromFifth, all.worstSettled,
              SettledTick(true) + 1 + GetParam().slack.oneBehindTicks, all.settledEmpty, all.settledTicks);
}

TEST_P(HostTimers, MishapsLeaveAtMostOneCodeWaiting) {
  BoardOnALine line;
  ExpectMishapsHealed(line, /*simulated=*/true, GetParam().make(11), GetParam().slack);
}

TEST_P(HostTimers, StallsOfTheProgramAreAbsorbed) {
  BoardOnALine line;
  ExpectStallsAbsorbed(line, /*simulated=*/true, GetParam().make(12), GetParam().slack);
}

// Nothing goes wrong: one code waits at most, and the ticks that read
// nothing are few and never two in a row.
TEST_P(HostTimers, SteadyPollingReadsACodeOnNearlyEveryTick) {
  BoardOnALine line;
  const SteadyFigures figures = MeasureSteadyPolling(line, GetParam().make(13), 10 * 60 * 1000);
  std::printf("%s: %zu of %zu ticks empty, at most %zu in a row; at most %zu waiting\n", GetParam().name,
              figures.empty, figures.ticks, figures.longestEmpty, figures.worstWaiting);
  EXPECT_LE(figures.worstWaiting, 1u);
  EXPECT_LE(figures.longestEmpty, 1u);
}

std::string ModelName(const ::testing::TestParamInfo<TickModel>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Models, HostTimers, ::testing::ValuesIn(HostTickModels()), ModelName);

}  // namespace
}  // namespace brindel::test
