// The simulated board inside the program (brindel --demo): the board's end of
// a line with no wire. Bytes written reach the board at once, and the board's
// answers wait to be read. Time comes from a clock the caller may replace, so
// the same rules run in the program and under a test's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "board.h"
#include "comm_device.h"
#include "serial_comm.h"

namespace brindel {

class DemoLine : public platform::InProcessLine {
 public:
  using Clock = std::function<target::TimePoint()>;

  DemoLine(target::FaultModes faults, target::TimePoint start, Clock clock = target::BoardClock::now)
      : board_(faults, start), clock_(std::move(clock)) {}

  // At the clock's time.
  platform::ReadResult Read(std::span<std::uint8_t> buffer) override { return Read(buffer, clock_()); }
  void Write(std::span<const std::uint8_t> bytes) override { Write(bytes, clock_()); }

  // At a given time. A read takes what the board has sent by now, up to
  // buffer.size() bytes; hungUp once the board dropped the line (its hang-up
  // fault) and every answer has been read.
  void Write(std::span<const std::uint8_t> bytes, target::TimePoint now);
  platform::ReadResult Read(std::span<std::uint8_t> buffer, target::TimePoint now);

  [[nodiscard]] const target::Board& Board() const { return board_; }

 private:
  target::Board board_;
  Clock clock_;
  std::deque<std::uint8_t> sent_;  // written by the board, not yet read
};

// Opens a fresh demo board for each open, one at a time like a real port: a
// second open while the first is held fails as "in use".
LineSource DemoLineSource(DemoLine::Clock clock = target::BoardClock::now);

}  // namespace brindel
