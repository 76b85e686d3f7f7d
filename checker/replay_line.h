// brindel --replay: a recording played back on a line, as the board it was
// made from sent it, so the window polls it as it polls a board and its
// lamps, status line and timeline show what was recorded. Each read takes
// the row that is due by then on the recording's clock (speed times the
// line's own), skipping those a faster replay passes over; a row with no
// byte reads as a poll that brought none. The speed byte the window sends is
// taken and dropped: a recording cannot follow it. After the last row the
// line stays silent, as a board that stopped sending.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "comm_device.h"
#include "recording_csv.h"
#include "serial_comm.h"

namespace brindel::checker {

class ReplayLine : public platform::InProcessLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // speed > 0: 2 plays twice as fast as recorded.
  ReplayLine(std::shared_ptr<const std::vector<RecordedPoll>> polls, double speed, Clock clock);

  platform::ReadResult Read(std::span<std::uint8_t> buffer) override;
  void Write(std::span<const std::uint8_t> /*bytes*/) override {}

  // Rows read or passed over so far.
  [[nodiscard]] std::size_t RowsDone() const { return next_; }

 private:
  std::shared_ptr<const std::vector<RecordedPoll>> polls_;
  double speed_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::size_t next_ = 0;
};

// Each open (each RUN) plays the recording from its start.
LineSource ReplayLineSource(std::vector<RecordedPoll> polls, double speed,
                            ReplayLine::Clock clock = std::chrono::steady_clock::now);

}  // namespace brindel::checker
