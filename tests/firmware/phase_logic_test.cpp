// The firmware's rules, compiled for the host, against the simulated board
// program's: both run from the one phase table, and here they are driven side
// by side, millisecond by millisecond, through the same bytes.
#include "phase_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "led_pins.h"
#include "phase_plan.h"
#include "polling_pc.h"
#include "state_codes.h"

namespace brindel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using simboard::Board;
using simboard::TimePoint;

const TimePoint kStart{std::chrono::hours(1)};

// Bytes from the line by the millisecond they arrive in.
using Arrivals = std::multimap<int, std::uint8_t>;

struct Outcome {
  int phaseChanges = 0;
  int timedSends = 0;  // codes sent as time passed: held answers, resends
  int answers = 0;     // codes sent the moment a byte came
  std::string codesShown;  // the firmware's phases in order, starting dark
};

// Drives both for the given time; every difference fails the test at the
// millisecond it appears.
Outcome RunSideBySide(const Arrivals& arrivals, int totalMs) {
  Outcome run;
  Board board({}, kStart);
  phase_logic firmware{};
  phase_init(&firmware);
  run.codesShown += phase_code(&firmware);
  for (int ms = 0; ms <= totalMs; ++ms) {
    const TimePoint now = kStart + std::chrono::milliseconds(ms);
    // The millisecond's tick first, then the bytes that came in during it.
    const std::uint8_t events = ms > 0 ? phase_tick_ms(&firmware) : 0;
    const simboard::BoardStep step = board.Advance(now);
    EXPECT_EQ((events & PHASE_CHANGED) != 0, step.phaseChange.has_value()) << "phase change at " << ms << " ms";
    const Bytes resent = (events & PHASE_SEND) != 0 ? Bytes{static_cast<std::uint8_t>(phase_code(&firmware))} : Bytes{};
    EXPECT_EQ(resent, step.send) << "code sent as time passed, at " << ms << " ms";
    run.timedSends += (events & PHASE_SEND) != 0;
    if ((events & PHASE_CHANGED) != 0) {
      ++run.phaseChanges;
      run.codesShown += phase_code(&firmware);
    }

    const auto [first, last] = arrivals.equal_range(ms);
    for (auto it = first; it != last; ++it) {
      const std::uint8_t answer = phase_receive(&firmware, it->second);
      board.Receive(it->second, now);
      const simboard::BoardStep answered = board.Advance(now);
      const Bytes sent = (answer & PHASE_SEND) != 0 ? Bytes{static_cast<std::uint8_t>(phase_code(&firmware))} : Bytes{};
      EXPECT_EQ(answered.send, sent) << "answer to byte " << int{it->second} << " at " << ms << " ms";
      EXPECT_EQ((answer & PHASE_CHANGED) != 0, answered.phaseChange.has_value())
          << "phase change by a byte at " << ms << " ms";
      if ((answer & PHASE_CHANGED) != 0) {
        ++run.phaseChanges;
        run.codesShown += phase_code(&firmware);
      }
      run.answers += !sent.empty();
    }
    EXPECT_EQ(phase_code(&firmware), board.Code()) << "at " << ms << " ms";
    if (::testing::Test::HasFailure()) break;  // one difference is enough to read
  }
  return run;
}

Arrivals Polls(int firstMs, int everyMs, int untilMs, std::uint8_t speed) {
  Arrivals arrivals;
  for (int ms = firstMs; ms <= untilMs; ms += everyMs) arrivals.emplace(ms, speed);
  return arrivals;
}

// Both boards behind one line, fed the same bytes in the same milliseconds;
// the simulated board's codes go on to the program. Every difference fails
// the test at the millisecond it appears.
class SideBySideLine : public test::SimulatedLine {
 public:
  SideBySideLine() : board_({}, kStart) { phase_init(&firmware_); }
  int phaseChanges = 0;
  int codesSent = 0;

 protected:
  void ToBoard(std::uint8_t byte) override {
    const std::uint8_t events = phase_receive(&firmware_, byte);
    board_.Receive(byte, Now());
    Compare(events, board_.Advance(Now()));
  }
  void RunMillisecond() override { Compare(phase_tick_ms(&firmware_), board_.Advance(Now())); }

 private:
  TimePoint Now() { return kStart + std::chrono::milliseconds(NowMs()); }
  void Compare(std::uint8_t events, const simboard::BoardStep& step) {
    EXPECT_EQ((events & PHASE_CHANGED) != 0, step.phaseChange.has_value()) << "phase change at " << NowMs() << " ms";
    const Bytes sent = (events & PHASE_SEND) != 0 ? Bytes{static_cast<std::uint8_t>(phase_code(&firmware_))} : Bytes{};
    EXPECT_EQ(sent, step.send) << "codes sent at " << NowMs() << " ms";
    EXPECT_EQ(phase_code(&firmware_), board_.Code()) << "at " << NowMs() << " ms";
    phaseChanges += step.phaseChange.has_value();
    codesSent += static_cast<int>(step.send.size());
    for (const std::uint8_t code : step.send) FromBoard(code);
  }
  Board board_;
  phase_logic firmware_{};
};

TEST(FirmwarePlan, SteadyPollingFollowsTheSimulatedBoard) {
  struct Case {
    const char* name;
    std::uint8_t speed;
    int totalMs;
  };
  // A program polling as the window does.
  for (const Case& c : {Case{"slider in the middle", 50, 25'000}, Case{"fastest", 1, 4'000}, Case{"slowest", 100, 45'000},
                        Case{"0 counts as fastest", 0, 4'000}, Case{"past 100 counts as slowest", 200, 45'000}}) {
    SCOPED_TRACE(c.name);
    SideBySideLine line;
    test::PollingPc pc(line);
    pc.Run(c.speed);
    pc.PollFor(c.totalMs);
    EXPECT_GE(line.phaseChanges, 10);
    EXPECT_GE(line.codesSent, c.totalMs / 100 - 2);
  }
  SCOPED_TRACE("bytes faster than the phases, every 7 ms");
  const Outcome run = RunSideBySide(Polls(300, 7, 4'000, 1), 4'000);
  EXPECT_GE(run.phaseChanges, 10);
  EXPECT_GE(run.answers + run.timedSends, 10);
}

TEST(FirmwarePlan, MishapsFollowTheSimulatedBoard) {
  for (const std::uint32_t seed : {21u, 22u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SideBySideLine line;
    test::ExpectRandomMishapsHealed(line, seed, 10 * 60 * 1000, /*simulated=*/true);
  }
}

TEST(FirmwarePlan, RandomBytesAndSilencesFollowTheSimulatedBoard) {
  // Any speed byte at any moment, bursts in one millisecond, and silences
  // long enough for the code to go out again.
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Arrivals arrivals;
    int ms = 500;
    while (ms < 60'000) {
      const int burst = random() % 8 == 0 ? 1 + static_cast<int>(random() % 5) : 1;
      for (int i = 0; i < burst; ++i) {
        const auto byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 1 + random() % 6);
        arrivals.emplace(ms, byte);
      }
      ms += random() % 10 == 0 ? 900 + static_cast<int>(random() % 1500) : 1 + static_cast<int>(random() % 150);
    }
    const Outcome run = RunSideBySide(arrivals, 62'000);
    EXPECT_GE(run.phaseChanges, 50);
    EXPECT_GE(run.answers, 3);
    EXPECT_GE(run.timedSends, 3);
  }
}

TEST(FirmwarePlan, FasterSpeedEndsALongLitPhaseAtOnceAndTimesTheNextAfresh) {
  // Slowest first: the dark phase has been lit 3 s when "Fast" arrives.
  Arrivals arrivals = {{0, 100}, {3000, 1}, {3001, 1}, {3400, 60}, {5000, 1}};
  const Outcome run = RunSideBySide(arrivals, 7000);
  EXPECT_EQ(run.codesShown.substr(0, 3), "AEH");
}

TEST(FirmwarePlan, DarkUntilTheFirstByteThenThePlanAtItsPace) {
  struct Case {
    std::uint8_t speed;
    int phaseMs;
  };
  for (const Case& c : {Case{1, 300}, Case{50, 2131}, Case{100, 4000}, Case{0, 300}, Case{255, 4000}}) {
    phase_logic logic{};
    phase_init(&logic);
    for (int ms = 0; ms < 10'000; ++ms) ASSERT_EQ(phase_tick_ms(&logic), 0) << "before any byte";
    // Its answer is held until just after the program's next poll begins.
    EXPECT_EQ(phase_receive(&logic, c.speed), 0);
    EXPECT_EQ(phase_code(&logic), 'A');
    std::string plan(1, phase_code(&logic));
    std::vector<int> changedAt;
    std::vector<int> sentAt;
    for (int ms = 1; ms <= 6 * c.phaseMs; ++ms) {
      const std::uint8_t events = phase_tick_ms(&logic);
      if (events & PHASE_CHANGED) {
        plan += phase_code(&logic);
        changedAt.push_back(ms);
      }
      if (events & PHASE_SEND) sentAt.push_back(ms);
    }
    std::vector<int> expectedSends;
    // No poll gap seen yet: the hold assumes the 100 ms the window asks for.
    constexpr int kHoldMs = BRINDEL_POLL_PERIOD_MS + BRINDEL_HOLD_AFTER_POLL_MS;
    for (const int at : {kHoldMs, kHoldMs + 1000, kHoldMs + 3000, kHoldMs + 7000}) {
      if (at <= 6 * c.phaseMs) expectedSends.push_back(at);
    }
    EXPECT_EQ(sentAt, expectedSends) << "the answer, then the resends of a silence";
    EXPECT_EQ(plan, "AEHKLKE") << "speed " << int{c.speed};
    ASSERT_EQ(changedAt.size(), 6u);
    for (std::size_t i = 0; i < changedAt.size(); ++i) {
      EXPECT_EQ(changedAt[i], static_cast<int>(i + 1) * c.phaseMs) << "speed " << int{c.speed};
    }
  }
}

// The firmware's rules against a PC that polls as the window does, on a
// simulated clock; the same checks hold the simulated board and the chip.
class FirmwareOnALine : public test::SimulatedLine {
 public:
  // A board just powered up has said its 'A', which waits to be read.
  explicit FirmwareOnALine(bool poweredUp) {
    phase_init(&logic_);
    if (poweredUp) Act(phase_power_up(&logic_));
  }

 protected:
  void ToBoard(std::uint8_t byte) override { Act(phase_receive(&logic_, byte)); }
  void RunMillisecond() override { Act(phase_tick_ms(&logic_)); }

 private:
  void Act(std::uint8_t events) {
    if ((events & PHASE_SEND) != 0) FromBoard(static_cast<std::uint8_t>(phase_code(&logic_)));
  }
  phase_logic logic_{};
};

TEST(FirmwareExchange, StallsOfTheProgramAreAbsorbed) {
  FirmwareOnALine line(true);
  test::ExpectStallsAbsorbed(line, /*simulated=*/true);
}

TEST(FirmwareExchange, StrayCodesAreDrained) {
  FirmwareOnALine line(true);
  test::ExpectStrayCodesDrained(line);
}

TEST(FirmwareExchange, MishapsLeaveAtMostOneCodeWaiting) {
  FirmwareOnALine line(true);
  test::ExpectMishapsHealed(line, /*simulated=*/true);
}

TEST(FirmwareExchange, RandomMishapsLeaveAtMostOneCodeWaiting) {
  for (const std::uint32_t seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FirmwareOnALine line(true);
    test::ExpectRandomMishapsHealed(line, seed, 10 * 60 * 1000, /*simulated=*/true);
  }
}

TEST(FirmwareExchange, StartsAtOnce) {
  {
    SCOPED_TRACE("a board that resets when the port opens");
    FirmwareOnALine line(true);
    test::ExpectPowerUpCodeStartsTheExchange(line, /*simulated=*/true);
  }
  SCOPED_TRACE("RUN, STOP and RUN again");
  FirmwareOnALine line(true);
  test::ExpectRunAfterStopStartsAtOnce(line);
}

TEST(FirmwareExchange, LostBytesAreRecoveredByTheResend) {
  FirmwareOnALine line(true);
  test::ExpectLostBytesRecovered(line);
}

TEST(FirmwareExchange, EveryPhaseIsSeenAtEveryPace) {
  for (const int speed : {1, 2, 3, 50, 100}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    FirmwareOnALine line(true);
    const auto byte = static_cast<std::uint8_t>(speed);
    test::ExpectEveryPhaseSeen(line, byte, board_phase_ms(byte), /*simulated=*/true);
  }
}

TEST(FirmwarePlan, LedsShowExactlyWhatEachCodeNames) {
  for (char code = kFirstStateCode; code <= kLastStateCode; ++code) {
    const auto& row = kStateTable[static_cast<std::size_t>(code - kFirstStateCode)];
    const std::uint8_t leds = phase_leds(code);
    EXPECT_EQ((leds >> LED_GREEN_BIT) & 1, row[0]) << code;
    EXPECT_EQ((leds >> LED_AMBER_BIT) & 1, row[1]) << code;
    EXPECT_EQ((leds >> LED_RED_BIT) & 1, row[2]) << code;
    EXPECT_EQ((leds >> LED_WALK_BIT) & 1, row[4]) << code;
    EXPECT_EQ((leds >> LED_DONT_WALK_BIT) & 1, row[5]) << code;
    EXPECT_EQ(leds & ~LED_MASK, 0) << code;
  }
  for (char invalid : {'@', 'M', 'a', '0', '\0', static_cast<char>(0xC5)}) EXPECT_EQ(phase_leds(invalid), 0) << int{invalid};
}

}  // namespace
}  // namespace brindel
