// Runs the simulated chip at the pace of the wall clock. While the firmware
// sleeps, the host waits on the line until the chip's next timer is due and
// wakes it early when the program writes; while it runs, the host holds it
// back whenever it gets ahead of the clock.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include <sim_avr.h>

#include "flash_addressing.h"
#include "line_resets.h"
#include "resets.h"
#include "start_up_hold.h"
#include "uart_bridge.h"

namespace brindel::chipsim {

class RealTimeRunner {
 public:
  // lineResets may be null: a board that does not reset when its line opens.
  // stop may be set from a signal handler or another thread.
  RealTimeRunner(avr_t* avr, UartBridge& bridge, Resets& resets, LineResets* lineResets,
                 const std::atomic<bool>& stop);
  ~RealTimeRunner();
  RealTimeRunner(const RealTimeRunner&) = delete;
  RealTimeRunner& operator=(const RealTimeRunner&) = delete;

  // Until stop is set (0) or the firmware crashes or ends (1).
  int Run();
  // Why Run returned 1: "crashed" or "stopped"; empty before.
  [[nodiscard]] const std::string& Ending() const { return ending_; }

 private:
  using Clock = std::chrono::steady_clock;
  static void OnSleep(avr_t* avr, avr_cycle_count_t howLong);
  Clock::time_point WallTimeOf(avr_cycle_count_t cycle) const;
  avr_cycle_count_t CycleAt(Clock::time_point when) const;
  // Waits for the wall clock to reach the cycle, or for the program to write
  // or open the line (then earlier); returns the cycle reached.
  avr_cycle_count_t WaitFor(avr_cycle_count_t cycle);
  void KeepPace();
  void HoldAfterWatchdog();  // through the start-up time that follows

  avr_t* avr_;
  UartBridge& bridge_;
  Resets& resets_;
  LineResets* lineResets_;
  const std::atomic<bool>& stop_;
  std::string ending_;
  FlashAddressing flash_;
  Clock::time_point start_;  // wall time of cycle 0
  void (*previousSleep_)(avr_t*, avr_cycle_count_t);
  void* previousData_;
};

}  // namespace brindel::chipsim
