// The simulated board, polled as the window polls it on a test clock, passes
// the default profile at every speed: the checker must not fault the board
// this project ships.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <set>

#include "demo_line.h"
#include "profiles.h"
#include "signal_checker.h"

namespace brindel::checker {
namespace {

using namespace std::chrono_literals;

// Polls like TargetPolling: RUN sends the speed, each tick reads one byte
// and answers a byte with the speed.
class PolledBoard {
 public:
  PolledBoard() : line_(simboard::FaultModes{}, start_, [this] { return now_; }) { Send(); }

  // One tick at speed; the byte it read.
  std::optional<std::uint8_t> Tick(int speed) {
    speed_ = speed;
    now_ += 100ms;
    std::array<std::uint8_t, 1> byte{};
    if (line_.Read(byte).count != 1) return std::nullopt;
    Send();
    return byte[0];
  }
  [[nodiscard]] Millis ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count();
  }

 private:
  void Send() {
    const std::array<std::uint8_t, 1> speed{static_cast<std::uint8_t>(speed_)};
    line_.Write(speed);
  }
  simboard::TimePoint start_{};
  simboard::TimePoint now_{};
  int speed_ = 50;
  simboard::DemoLine line_;
};

struct Session {
  std::vector<Finding> findings;
  std::set<std::uint8_t> codes;
};

Session Poll(const std::vector<std::pair<int, int>>& speedsAndTicks) {
  PolledBoard board;
  SignalChecker checker(CheckerSettings{ProfileByName(kDefaultProfile)->thresholds});
  Session session;
  for (const auto& [speed, ticks] : speedsAndTicks) {
    for (int i = 0; i < ticks; ++i) {
      const auto byte = board.Tick(speed);
      if (byte) session.codes.insert(*byte);
      checker.Poll(board.ElapsedMs(), byte, speed);
    }
  }
  checker.Finish();
  session.findings = checker.Take();
  return session;
}

TEST(SimulatedBoard, PassesTheDefaultProfileAtEverySpeed) {
  for (const int speed : {1, 2, 3, 5, 10, 25, 50, 75, 99, 100}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    const int phaseMs = 300 + (speed - 1) * 3700 / 99;
    const Session session = Poll({{speed, 3 * 5 * phaseMs / 100 + 60}});
    EXPECT_EQ(session.codes, (std::set<std::uint8_t>{'A', 'E', 'H', 'K', 'L'}));
    for (const Finding& finding : session.findings) ADD_FAILURE() << finding.sentence;
  }
}

TEST(SimulatedBoard, FollowsTheSpeedAsTheSliderMoves) {
  // A minute at each, slowest last, then fastest again.
  const Session session = Poll({{1, 600}, {10, 600}, {50, 600}, {100, 600}, {1, 600}});
  for (const Finding& finding : session.findings) ADD_FAILURE() << finding.sentence;
}

}  // namespace
}  // namespace brindel::checker
