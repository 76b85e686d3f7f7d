// The built firmware on the simulated chip, spoken to through its
// pseudo-terminal as Brindel would: answers, pace, the resend after a
// silence, and LEDs that show every code sent.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "board_rules.h"
#include "chip_rig.h"

namespace brindel::test {
namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

int Count(const std::vector<ChipEvent>& log, ChipEvent::Kind kind) {
  int count = 0;
  for (const ChipEvent& event : log) count += event.kind == kind;
  return count;
}

class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.OpenLine()); }
  // Whatever a test did, the LEDs showed every code the chip sent.
  void TearDown() override { EXPECT_TRUE(LedsMatchEveryCode(rig.Log())); }

  // Waits for the chip's record to satisfy the condition.
  bool WaitForLog(const std::function<bool(const std::vector<ChipEvent>&)>& condition, int timeoutMs) {
    const auto start = Clock::now();
    while (MsSince(start) < timeoutMs) {
      if (condition(rig.Log())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ChipRig rig;
};

TEST_F(ChipTest, SaysDarkOnceAtPowerUpThenWaitsForTheFirstByte) {
  EXPECT_EQ(AsText(rig.ReceiveFor(1300)), "A") << "one code at power-up, and no resend before a byte";
  const auto changes = LedChanges(rig.Log());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].display, IndicatorsFor('A'));
  rig.Send({50});
  EXPECT_EQ(AsText(rig.Receive(1000, 1)), "A");
}

TEST_F(ChipTest, AnswersEachByteWithOneCode) {
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");  // the power-up code
  std::string answers;
  for (int i = 0; i < 25; ++i) {
    rig.Send({1});
    const Bytes answer = rig.Receive(1000, 1);
    ASSERT_EQ(answer.size(), 1u) << "byte " << i;
    answers += AsText(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_TRUE(rig.ReceiveFor(200).empty()) << "nothing more than one code per byte";
  EXPECT_NE(answers.find_first_of("EHKL"), std::string::npos) << answers << ": the phases ran at speed 1";
  const auto log = rig.Log();
  EXPECT_EQ(Count(log, ChipEvent::Kind::Received), 25);
  EXPECT_EQ(SentCodes(log), "A" + answers);
}

TEST_F(ChipTest, BurstIsAnsweredByteForByte) {
  // More than the firmware and the UART hold at once, in one write.
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");  // the power-up code
  const Bytes burst(48, 3);
  rig.Send(burst);
  const Bytes answers = rig.Receive(3000, burst.size());
  EXPECT_EQ(answers.size(), burst.size());
  EXPECT_TRUE(rig.ReceiveFor(300).empty());
  const auto log = rig.Log();
  EXPECT_EQ(Count(log, ChipEvent::Kind::Received), 48);
  EXPECT_EQ(SentCodes(log), "A" + AsText(answers));
}

TEST_F(ChipTest, SilenceBringsTheCodeOnceAgainAfterOneSecond) {
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");  // the power-up code
  rig.Send({50});
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");
  const auto answered = Clock::now();
  const Bytes again = rig.Receive(3000, 1);
  const long afterMs = MsSince(answered);
  EXPECT_EQ(AsText(again), "A") << "the dark phase lasts 2 s at speed 50";
  EXPECT_GE(afterMs, 850);
  EXPECT_LE(afterMs, 2500);
  EXPECT_TRUE(rig.ReceiveFor(1500).empty()) << "the next resend waits twice as long";

  // On the chip's own clock the resend comes a second after the answer.
  std::vector<std::uint64_t> sentAt;
  for (const ChipEvent& event : rig.Log()) {
    if (event.kind == ChipEvent::Kind::Sent) sentAt.push_back(event.micros);
  }
  ASSERT_EQ(sentAt.size(), 3u) << "power-up code, answer, resend";
  EXPECT_NEAR(static_cast<double>(sentAt[2] - sentAt[1]), 1'000'000.0, 2'000.0);
}

TEST_F(ChipTest, LedsShowEveryCodeWhilePolledFast) {
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");  // the power-up code
  const auto start = Clock::now();
  while (MsSince(start) < 2000) {
    rig.Send({1});
    // A test process held up for a second on a loaded machine may also get
    // the resend; the count per byte is AnswersEachByteWithOneCode's matter.
    ASSERT_FALSE(rig.Receive(1000, 1).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string codes = SentCodes(rig.Log());
  EXPECT_GE(codes.size(), 40u);
  for (char code : std::string("AEHKL")) EXPECT_NE(codes.find(code), std::string::npos) << code << " in " << codes;
  // The match itself is checked in TearDown, for every test.
}

struct PaceCase {
  int speed;
  int phaseMs;
};

void PrintTo(const PaceCase& pace, std::ostream* out) { *out << "speed " << pace.speed; }

class ChipPaceTest : public ChipTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(ChipPaceTest, PhasesLastAsTheSharedRulesSay) {
  const PaceCase pace = GetParam();
  ASSERT_EQ(board_phase_ms(static_cast<std::uint8_t>(pace.speed)), pace.phaseMs);
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");  // the power-up code
  const auto start = Clock::now();
  rig.Send({static_cast<std::uint8_t>(pace.speed)});
  ASSERT_EQ(AsText(rig.Receive(1000, 1)), "A");
  // The power-up state and six changes: E H K L K E.
  ASSERT_TRUE(WaitForLog([](const auto& log) { return LedChanges(log).size() >= 7; }, 6 * pace.phaseMs + 5000));
  const long wallMs = MsSince(start);

  const auto log = rig.Log();
  const auto changes = LedChanges(log);
  const std::string plan = "EHKLKE";
  std::uint64_t heardAt = 0;  // the speed byte, which starts the dark phase's time
  for (const ChipEvent& event : log) {
    if (event.kind == ChipEvent::Kind::Received) {
      heardAt = event.micros;
      break;
    }
  }
  std::uint64_t previous = heardAt;
  for (std::size_t i = 1; i <= plan.size(); ++i) {
    EXPECT_EQ(changes[i].display, IndicatorsFor(plan[i - 1])) << "change " << i;
    // On the chip's clock, to the tick (1 ms) at most.
    EXPECT_NEAR(static_cast<double>(changes[i].micros - previous), pace.phaseMs * 1000.0, 1'100.0) << "change " << i;
    previous = changes[i].micros;
  }
  // And on the wall clock, loosely: the chip runs in real time.
  EXPECT_GE(wallMs, 6 * pace.phaseMs * 9 / 10);
  EXPECT_LE(wallMs, 6 * pace.phaseMs + 3000);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ChipPaceTest, ::testing::Values(PaceCase{1, 300}, PaceCase{7, 524}),
                         [](const auto& info) { return "speed" + std::to_string(info.param.speed); });

// Noise at plug-in reaches the UART as bytes with a bad stop bit: none of
// them is a poll, so none is answered and the plan does not start.
TEST(ChipStartUp, BytesWithABadStopBitAreNoPolls) {
  ChipRig rig({"--noise", "6"});
  ASSERT_TRUE(rig.OpenLine());
  EXPECT_EQ(AsText(rig.ReceiveFor(1500)), "A") << "the power-up code alone";
  auto log = rig.Log();
  EXPECT_EQ(Count(log, ChipEvent::Kind::Noise), 6);
  EXPECT_EQ(LedChanges(log).size(), 1u) << "still dark, the plan not started";
  // The first real poll answers the power-up code and gets the next.
  rig.Send({50});
  EXPECT_EQ(AsText(rig.Receive(1000, 1)), "A");
  EXPECT_TRUE(rig.ReceiveFor(300).empty());
}

// A bootloader may leave the watchdog running; the firmware turns it off
// before it could reset the board, which would then start over every second.
TEST(ChipStartUp, AWatchdogLeftRunningIsTurnedOff) {
  ChipRig rig({"--watchdog-at-reset"});
  ASSERT_TRUE(rig.OpenLine());
  EXPECT_EQ(AsText(rig.ReceiveFor(2500)), "A") << "said once: no restart";
  rig.Send({1});
  EXPECT_EQ(AsText(rig.Receive(1000, 1)), "A");
  const auto log = rig.Log();
  EXPECT_TRUE(LedsMatchEveryCode(log));
  EXPECT_EQ(LedChanges(log).size(), 1u);
}

TEST(ChipProgram, EndsWithStatusZeroOnStopSignals) {
  for (int stopSignal : {SIGTERM, SIGINT}) {
    ChipRig rig;
    ASSERT_FALSE(rig.SlavePath().empty());
    EXPECT_EQ(rig.SlavePath().rfind("/dev/pts/", 0), 0u) << rig.SlavePath();
    rig.Process().Signal(stopSignal);
    EXPECT_EQ(rig.Process().WaitExit(std::chrono::seconds(5)), 0) << "signal " << stopSignal;
  }
}

TEST(ChipProgram, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"--bogus", "x.elf"}, 2}, Case{{}, 2}, Case{{"/nonexistent/board.elf"}, 1},
                        Case{{"/dev/null"}, 1}, Case{{"--noise", "0", "x.elf"}, 2},
                        Case{{"--noise", "many", "x.elf"}, 2}, Case{{"--latency", "17", "x.elf"}, 2},
                        Case{{"--latency", "-1", "x.elf"}, 2}, Case{{"--latency"}, 2}}) {
    TargetProcess process(c.args);
    EXPECT_EQ(process.ReadLine(std::chrono::seconds(5)), "") << "no line path on stdout";
    EXPECT_EQ(process.WaitExit(std::chrono::seconds(5)), c.status) << process.Stderr();
  }
}

}  // namespace
}  // namespace brindel::test
