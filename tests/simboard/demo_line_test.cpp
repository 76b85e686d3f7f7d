#include "demo_line.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "phase_plan.h"

namespace brindel::simboard {
namespace {

using namespace std::chrono_literals;

constexpr TimePoint kStart{};
constexpr std::array<std::uint8_t, 1> kSpeed5{5};  // 449 ms phases

TEST(DemoLine, SilentUntilTheFirstSpeedByteThenOneAnswerPerByte) {
  DemoLine line({}, kStart);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_EQ(line.Read(buffer, kStart + 4s).count, 0u);  // a dark board waits for the program

  line.Write(kSpeed5, kStart + 5s);
  // The answer is held for the program's next poll, and comes in its read's wait.
  EXPECT_EQ(line.Read(buffer, kStart + 5s).count, 0u);
  const auto answer = line.Read(buffer, kStart + 5s + 100ms);
  ASSERT_EQ(answer.count, 1u);
  EXPECT_EQ(buffer[0], kDarkPhase);
  EXPECT_FALSE(answer.hungUp);
  EXPECT_EQ(line.Read(buffer, kStart + 5s + 300ms).count, 0u);  // no second answer for the same byte
}

TEST(DemoLine, PolledEveryTickTheLampsGoRoundThePlan) {
  DemoLine line({}, kStart);
  line.Write(kSpeed5, kStart);
  std::set<char> seen;
  int silentTicks = 0;
  for (int tick = 1; tick <= 50; ++tick) {
    const TimePoint now = kStart + tick * 100ms;
    std::array<std::uint8_t, 1> code{};
    if (line.Read(code, now).count == 1) {
      seen.insert(static_cast<char>(code[0]));
      line.Write(kSpeed5, now);  // each code is answered with the speed, as the window does
    } else {
      ++silentTicks;
    }
  }
  EXPECT_EQ(silentTicks, 0);
  for (const char code : kPhaseCycle) EXPECT_TRUE(seen.contains(code)) << code;
}

TEST(DemoLine, ReadTakesAtMostTheBufferAndKeepsTheRestInOrder) {
  FaultModes faults;
  faults.burst = 3;
  DemoLine line(faults, kStart);
  line.Write(kSpeed5, kStart);
  std::array<std::uint8_t, 2> two{};
  EXPECT_EQ(line.Read(two, kStart).count, 2u);
  std::array<std::uint8_t, 4> rest{};
  EXPECT_EQ(line.Read(rest, kStart).count, 1u);
  EXPECT_EQ(line.Read(rest, kStart).count, 0u);
}

TEST(DemoLine, ABoardThatDropsTheLineReadsAsHungUpOnlyAfterItsLastAnswer) {
  FaultModes faults;
  faults.hangUpAfter = 1;
  DemoLine line(faults, kStart);
  std::array<std::uint8_t, 1> code{};
  line.Write(kSpeed5, kStart);
  line.Write(kSpeed5, kStart + 150ms);  // the board drops the line at this one, its answer sent and not read
  const auto first = line.Read(code, kStart + 160ms);
  EXPECT_EQ(first.count, 1u);
  EXPECT_FALSE(first.hungUp);
  EXPECT_TRUE(line.Read(code, kStart + 170ms).hungUp);
}

}  // namespace
}  // namespace brindel::simboard
