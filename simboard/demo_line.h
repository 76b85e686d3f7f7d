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

namespace brindel::simboard {

class DemoLine : public platform::InProcessLine {
 public:
  using Clock = std::function<TimePoint()>;

  DemoLine(FaultModes faults, TimePoint start, Clock clock = BoardClock::now)
      : board_(faults, start), clock_(std::move(clock)), boardTime_(start) {}

  // At the clock's time.
  platform::ReadResult Read(std::span<std::uint8_t> buffer) override { return Read(buffer, clock_()); }
  void Write(std::span<const std::uint8_t> bytes) override { Write(bytes, clock_()); }

  // At a given time. A read takes what the board has sent by now, up to
  // buffer.size() bytes; with nothing there, it waits as the window's read
  // of a port does (20 ms), the board's time running on meanwhile, and takes
  // what comes in it. hungUp once the board dropped the line (its hang-up
  // fault) and every answer has been read.
  void Write(std::span<const std::uint8_t> bytes, TimePoint now);
  platform::ReadResult Read(std::span<std::uint8_t> buffer, TimePoint now);

  [[nodiscard]] const simboard::Board& Board() const { return board_; }
  // Codes the board has sent by now that the program has not read.
  [[nodiscard]] std::size_t UnreadAt(TimePoint now) {
    AdvanceTo(now);
    return sent_.size();
  }

 private:
  // Runs the board to at (never back), keeping what it sends.
  void AdvanceTo(TimePoint at);

  simboard::Board board_;
  Clock clock_;
  TimePoint boardTime_;            // how far the board has run: a read's wait may run it ahead of the clock
  std::deque<std::uint8_t> sent_;  // written by the board, not yet read
};

// Opens a fresh demo board for each open, one at a time like a real port: a
// second open while the first is held fails as "in use".
LineSource DemoLineSource(DemoLine::Clock clock = BoardClock::now);

}  // namespace brindel::simboard
