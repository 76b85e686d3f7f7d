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

// A poll's byte at atMs; what the board sends from then until just before the
// next poll's read wait ends, millisecond by millisecond.
Bytes Poll(Board& board, int atMs, std::uint8_t speed = 50) {
  board.Receive(speed, kStart + milliseconds(atMs));
  Bytes sent;
  for (int ms = atMs; ms < atMs + 120; ++ms) {
    const Bytes step = board.Advance(kStart + milliseconds(ms)).send;
    sent.insert(sent.end(), step.begin(), step.end());
  }
  return sent;
}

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

TEST(BoardTest, AnswersEachPollWithOneCurrentCode) {
  Board board({}, kStart);
  EXPECT_EQ(Poll(board, 0), Codes("A"));
  EXPECT_EQ(board.Speed(), 50);
  // Speed 1 from the second poll: the dark phase ends 300 ms after the first.
  EXPECT_EQ(Poll(board, 200, 1), Codes("E"));
  EXPECT_EQ(board.Speed(), 1);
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

// When a code goes out for the bytes that come in, and after a silence.
TEST(BoardTest, CodesGoOutByTheExchangeRules) {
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
      {"a byte as a poll began: with no poll gap seen yet, the answer 103 ms on, early in the next poll's read wait",
       {{0, true, ""}, {102, false, ""}, {103, false, "A"}, {203, false, ""}}},
      {"a byte right after the code, from a read that waited for it: the answer at once; the next poll, two gaps "
       "of 102 ms after the first, is held for 102 ms and 3",
       {{0, true, ""}, {103, false, "A"}, {104, true, "A"}, {204, true, ""}, {308, false, ""}, {309, false, "A"}}},
      {"a code not answered: no new one",
       {{0, true, ""}, {103, false, "A"}, {900, false, ""}}},
      {"a byte while the answer is held: a code too many was read, this byte gets none, the hold starts afresh, "
       "for the longest gap a program is held to until three gaps alike are known",
       {{0, true, ""}, {100, true, ""}, {200, true, ""}, {332, false, ""}, {333, false, "A"}}},
      {"a byte of the program's own soon after (RUN, a doubled byte): none either, the hold keeps its time",
       {{0, true, ""}, {0, true, ""}, {30, true, ""}, {103, false, "A"}, {500, false, ""}}},
      {"silence: the code again after 1 s, 2 s more and 4 s more, then no more",
       {{0, true, ""}, {103, false, "A"}, {1102, false, ""}, {1103, false, "A"}, {3102, false, ""}, {3103, false, "A"},
        {7102, false, ""}, {7103, false, "E"}, {60000, false, ""}}},
      {"the resend stands for every code counted: its answer gets the next, held as a drain's (the program may "
       "hold the resends too)",
       {{0, true, ""}, {103, false, "A"}, {1103, false, "A"}, {1500, true, ""}, {1632, false, ""}, {1633, false, "A"}}},
      {"a byte ends the silence: the next one waits a second again",
       {{0, true, ""}, {103, false, "A"}, {1103, false, "A"}, {3000, true, ""}, {3132, false, ""}, {3133, false, "A"},
        {4132, false, ""}, {4133, false, "E"}}},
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
  EXPECT_EQ(Poll(board, 0, 100), Codes("A"));
  EXPECT_EQ(Poll(board, 200, 100), Codes("A"));
  EXPECT_FALSE(board.IsHung());
  EXPECT_TRUE(Poll(board, 400, 100).empty());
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
    const Bytes sent = Poll(board, 200 * i, 100);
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
  EXPECT_EQ(Poll(board, 0), Codes("A"));
  EXPECT_EQ(Poll(board, 200), Codes("A"));
  EXPECT_FALSE(board.WantsHangUp());
  EXPECT_TRUE(Poll(board, 400).empty());
  EXPECT_TRUE(board.WantsHangUp());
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
