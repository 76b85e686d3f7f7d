// The demo board's end of a line with no wire: bytes written reach the board
// at once, and the board's answers wait to be read. Time comes from the
// caller, so the same rules run in the program and under a test's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "board.h"

namespace brindel {

class DemoLine {
 public:
  DemoLine(target::FaultModes faults, target::TimePoint start) : board_(faults, start) {}

  void Write(std::span<const std::uint8_t> bytes, target::TimePoint now);

  struct ReadOutcome {
    std::size_t count = 0;
    bool hungUp = false;  // the board dropped the line (its hang-up fault)
  };
  // Takes what the board has sent by now, up to buffer.size() bytes.
  ReadOutcome Read(std::span<std::uint8_t> buffer, target::TimePoint now);

  [[nodiscard]] const target::Board& Board() const { return board_; }

 private:
  target::Board board_;
  std::deque<std::uint8_t> sent_;  // written by the board, not yet read
};

}  // namespace brindel
