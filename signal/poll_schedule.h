// When the window's next tick is due: every period on a steady clock, the
// wait for each tick worked out afresh, so that a system timer that rounds
// every wait up (Windows' moves in 15.625 ms steps by default, turning 100 ms
// into 109.375) cannot stretch the period. Free of any window toolkit: the
// Win32 window re-arms its timer with Next() after each tick.
#pragma once

#include <chrono>

namespace brindel {

class PollSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PollSchedule(std::chrono::milliseconds period) : period_(period) {}

  // Polling starts at now: the wait for the first tick, a period on.
  std::chrono::milliseconds Start(Clock::time_point now);
  // A tick ran at now: the wait until the next is due, in whole milliseconds
  // rounded up (never due before its time) and at least one. A tick that came
  // a whole period or more late brings no burst of ticks to catch up: the
  // schedule starts afresh from it, as a stalled window's timer does.
  std::chrono::milliseconds Next(Clock::time_point now);

 private:
  std::chrono::milliseconds WaitFrom(Clock::time_point now) const;

  std::chrono::milliseconds period_;
  Clock::time_point due_{};
};

}  // namespace brindel
