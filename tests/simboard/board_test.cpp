// The phase plan, the pace and the answers of the simulated board, on a clock
// the test moves by hand.
#include "board.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "phase_plan.h"
#include "state_codes.h"

namespace brindel::simboard {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

const TimePoint kStart{std::chrono::hours(1)};

Bytes Codes(const std::string& codes) { return Bytes(codes.begin(), codes.end()); }

TEST(PhasePlanTest, SpeedSetsPhaseDurationWithinOneToHundred) {
  struct Case {
    int speed;
    milliseconds expected;
  };
  for (const Case& c : {Case{1, milliseconds(300)}, Case{2, milliseconds(337)}, Case{50, milliseconds(2131)},
                        Case{99, milliseconds(3962)}, Case{100, milliseconds(4000)}, Case{0, milliseconds(300)},
                        Case{255, milliseconds(4000)}}) {
    EXPECT_EQ(PhaseDuration(c.speed), c.expected) << "speed " << c.speed;
  }
}

TEST(PhasePlanTest, EveryStepOfTheSliderChangesThePaceAndNoneIsFasterThanThreePolls) {
  for (int speed = kFastestSpeed; speed <= kSlowestSpeed; ++speed) {
    EXPECT_GE(PhaseDuration(speed), milliseconds(300)) << "speed " << speed;
    if (speed > kFastestSpeed) {
      EXPECT_GT(PhaseDuration(speed), PhaseDuration(speed - 1)) << "speed " << speed;
    }
  }
}

TEST(PhasePlanTest, PlanShowsEveryLampAndPedestrianChoice) {
  std::set<Lamp> lamps;
  std::set<Pedestrian> pedestrians;
  std::string plan(1, kDarkPhase);
  plan.append(kPhaseCycle.begin(), kPhaseCycle.end());
  for (char code : plan) {
    const auto state = DecodeState(static_cast<signed char>(code));
    ASSERT_TRUE(state) << code;
    lamps.insert(state->lamp);
    pedestrians.insert(state->pedestrian);
  }
  EXPECT_EQ(lamps.size(), 4u);
  EXPECT_EQ(pedestrians.size(), 3u);
}

TEST(BoardTest, WaitsDarkAndSilentUntilTheFirstByte) {
  Board board({}, kStart);
  const BoardStep step = board.Advance(kStart + std::chrono::hours(2));
  EXPECT_FALSE(step.phaseChange);
  EXPECT_TRUE(step.send.empty());
  EXPECT_EQ(board.Code(), 'A');
  EXPECT_FALSE(board.Speed());
}

TEST(BoardTest, AnswersEachByteWithOneCurrentCode) {
  Board board({}, kStart);
  board.Receive(50, kStart);
  board.Receive(50, kStart);
  board.Receive(50, kStart);
  EXPECT_EQ(board.Advance(kStart).send, Codes("AAA"));
  EXPECT_EQ(board.Speed(), 50);
}

TEST(BoardTest, GoesRoundThePlanAtTheSpeedInForce) {
  for (int speed : {1, 50, 100}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    const auto phase = PhaseDuration(speed);
    Board board({}, kStart);
    board.Receive(static_cast<std::uint8_t>(speed), kStart);
    board.Advance(kStart);
    std::string seen;
    for (int i = 1; i <= 6; ++i) {
      EXPECT_FALSE(board.Advance(kStart + i * phase - milliseconds(1)).phaseChange) << "early, phase " << i;
      const auto step = board.Advance(kStart + i * phase);
      ASSERT_TRUE(step.phaseChange) << "phase " << i;
      EXPECT_EQ(*step.phaseChange, board.Code());
      seen += board.Code();
    }
    EXPECT_EQ(seen, "EHKLKE");
  }
}

TEST(BoardTest, NewSpeedRulesThePhaseAlreadyLit) {
  Board board({}, kStart);
  board.Receive(100, kStart);  // dark for 4 s
  board.Advance(kStart);
  board.Receive(1, kStart + milliseconds(700));  // now 300 ms: long overdue
  EXPECT_EQ(board.Advance(kStart + milliseconds(700)).phaseChange, 'E');
  EXPECT_FALSE(board.Advance(kStart + milliseconds(999)).phaseChange);
  EXPECT_EQ(board.Advance(kStart + milliseconds(1000)).phaseChange, 'H');
}

TEST(BoardTest, AfterAStallTakesOnePhaseStepNotARace) {
  Board board({}, kStart);
  board.Receive(1, kStart);
  board.Advance(kStart);
  const TimePoint late = kStart + std::chrono::minutes(10);
  EXPECT_EQ(board.Advance(late).phaseChange, 'E');
  EXPECT_FALSE(board.Advance(late + milliseconds(299)).phaseChange);
  EXPECT_EQ(board.Advance(late + milliseconds(300)).phaseChange, 'H');
}

TEST(BoardTest, ResendsOnceAfterASecondOfSilence) {
  Board board({}, kStart);
  board.Receive(100, kStart);
  EXPECT_EQ(board.Advance(kStart).send, Codes("A"));
  EXPECT_TRUE(board.Advance(kStart + milliseconds(999)).send.empty());
  EXPECT_EQ(board.Advance(kStart + milliseconds(1000)).send, Codes("A"));
  // A program that stopped polling gets no pile of stale codes.
  EXPECT_TRUE(board.Advance(kStart + milliseconds(3900)).send.empty());
}

// Codes sent and not yet answered: each byte answers one, and a new code
// goes out only when none is left unanswered.
TEST(BoardTest, ANewCodeGoesOutOnlyWhenNoneIsLeftUnanswered) {
  struct Step {
    int atMs;
    bool byte;         // a byte arrives, or time just passes
    const char* sent;  // what the board sends then
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"steady polling: one code per byte",
       {{0, true, "A"}, {100, true, "A"}, {200, true, "A"}}},
      {"a stalled program: after the resend no code until it has answered both and gone quiet",
       {{0, true, "A"}, {1000, false, "A"}, {1200, true, ""}, {1300, true, ""}, {1499, false, ""},
        {1500, false, "A"}, {1600, true, "A"}}},
      {"the program had nothing to answer (it opened the port afresh): the code goes out 200 ms on",
       {{0, true, "A"}, {1000, false, "A"}, {5000, true, ""}, {5199, false, ""}, {5200, false, "E"},
        {5300, true, "E"}}},
      {"the code after that is lost too: a second resend",
       {{0, true, "A"}, {1000, false, "A"}, {5000, true, ""}, {5200, false, "E"}, {6199, false, ""},
        {6200, false, "E"}, {6300, true, ""}, {6500, false, "E"}}},
      {"a silent program gets the code once per silence",
       {{0, true, "A"}, {1000, false, "A"}, {9000, false, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board({}, kStart);
    for (const Step& step : c.steps) {
      const TimePoint at = kStart + milliseconds(step.atMs);
      if (step.byte) board.Receive(100, at);
      EXPECT_EQ(board.Advance(at).send, Codes(step.sent)) << "at " << step.atMs << " ms";
    }
  }
}

TEST(BoardFaultTest, StopAfterAnswersThenFreezes) {
  FaultModes faults;
  faults.stopAnsweringAfter = 2;
  Board board(faults, kStart);
  board.Receive(1, kStart);
  board.Receive(1, kStart);
  EXPECT_EQ(board.Advance(kStart).send, Codes("AA"));
  EXPECT_FALSE(board.IsHung());
  board.Receive(1, kStart + milliseconds(10));
  EXPECT_TRUE(board.IsHung());
  const BoardStep later = board.Advance(kStart + std::chrono::seconds(30));
  EXPECT_TRUE(later.send.empty());  // no answer, no resend
  EXPECT_FALSE(later.phaseChange);
  EXPECT_EQ(board.Code(), 'A');
}

TEST(BoardFaultTest, InvalidEveryReplacesEveryNthAnswer) {
  FaultModes faults;
  faults.invalidEvery = 3;
  Board board(faults, kStart);
  Bytes answers;
  for (int i = 0; i < 9; ++i) {
    board.Receive(100, kStart);
    const Bytes sent = board.Advance(kStart).send;
    ASSERT_EQ(sent.size(), 1u);
    answers.push_back(sent[0]);
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(IsStateCode(static_cast<signed char>(answers[i])), (i + 1) % 3 != 0) << "answer " << i + 1;
  }
}

TEST(BoardFaultTest, InvalidBytesAreNoStateCodes) {
  for (std::uint8_t byte : kInvalidBytes) EXPECT_FALSE(IsStateCode(static_cast<signed char>(byte))) << int{byte};
}

TEST(BoardFaultTest, BurstSendsSeveralCodesPerAnswerAndWaitsForAllToBeAnswered) {
  FaultModes faults;
  faults.burst = 4;
  Board board(faults, kStart);
  board.Receive(50, kStart);
  EXPECT_EQ(board.Advance(kStart).send, Codes("AAAA"));
  for (int i = 1; i <= 3; ++i) {
    board.Receive(50, kStart + i * milliseconds(100));
    EXPECT_TRUE(board.Advance(kStart + i * milliseconds(100)).send.empty()) << "byte " << i;
  }
  board.Receive(50, kStart + milliseconds(400));
  EXPECT_EQ(board.Advance(kStart + milliseconds(400)).send, Codes("AAAA"));
}

TEST(BoardFaultTest, DelayHoldsTheAnswerAndSendsTheCodeCurrentThen) {
  FaultModes faults;
  faults.answerDelay = milliseconds(500);
  Board board(faults, kStart);
  board.Receive(5, kStart);  // phases of 449 ms
  EXPECT_TRUE(board.Advance(kStart + milliseconds(499)).send.empty());
  EXPECT_EQ(board.Advance(kStart + milliseconds(500)).send, Codes("E"));
}

TEST(BoardFaultTest, HangUpAfterAnswersNThenDropsTheLineAtTheNextByte) {
  FaultModes faults;
  faults.hangUpAfter = 2;
  Board board(faults, kStart);
  board.Receive(50, kStart);
  board.Receive(50, kStart);
  EXPECT_EQ(board.Advance(kStart).send, Codes("AA"));
  EXPECT_FALSE(board.WantsHangUp());
  board.Receive(50, kStart + milliseconds(100));
  EXPECT_TRUE(board.WantsHangUp());
  EXPECT_TRUE(board.Advance(kStart + milliseconds(100)).send.empty());
}

TEST(BoardFaultTest, NeverReadTalksUnaskedAtTheStartSpeed) {
  FaultModes faults;
  faults.neverRead = true;
  Board board(faults, kStart);
  EXPECT_FALSE(board.ReadsLine());
  EXPECT_EQ(board.Speed(), kDefaultSpeed);
  EXPECT_EQ(board.Advance(kStart).send, Codes("A"));
  EXPECT_TRUE(board.Advance(kStart + milliseconds(99)).send.empty());
  EXPECT_EQ(board.Advance(kStart + milliseconds(100)).send, Codes("A"));
  const BoardStep step = board.Advance(kStart + PhaseDuration(kDefaultSpeed));
  EXPECT_EQ(step.phaseChange, 'E');
  EXPECT_EQ(step.send, Codes("E"));
}

}  // namespace
}  // namespace brindel::simboard
