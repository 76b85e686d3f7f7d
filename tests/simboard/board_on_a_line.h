// The simulated board's rules in-process on a simulated line: what a PC
// writes reaches the board at once, and what the board sends lands in the
// PC's input the same millisecond.
#pragma once

#include <chrono>
#include <cstdint>

#include "board.h"
#include "polling_pc.h"

namespace brindel::test {

class BoardOnALine : public SimulatedLine {
 public:
  explicit BoardOnALine(simboard::FaultModes faults = {}) : board_(faults, kStart) {}

 protected:
  void ToBoard(std::uint8_t byte) override {
    board_.Receive(byte, Now());
    Take(board_.Advance(Now()));
  }
  void RunMillisecond() override { Take(board_.Advance(Now())); }

 private:
  static constexpr simboard::TimePoint kStart{std::chrono::hours(1)};
  simboard::TimePoint Now() { return kStart + std::chrono::milliseconds(NowMs()); }
  void Take(const simboard::BoardStep& step) {
    for (const std::uint8_t byte : step.send) FromBoard(byte);
  }
  simboard::Board board_;
};

}  // namespace brindel::test
