// The chip held in reset through its start-up time, on the wall clock. An
// Uno's fuses (low 0xFF: full-swing crystal, slowly rising power) hold it for
// 16K clock cycles plus 65 ms after any reset source lets go, the watchdog's
// too (ATmega328P datasheet: start-up times for the full-swing crystal
// oscillator, and "Watchdog System Reset": the time-out follows the one-cycle
// reset pulse). The chip's clock moves on by the time held, and its pending
// timers with it: nothing counts on a chip in reset, so a watchdog left on
// after its own reset starts its count when the chip starts. Bytes that come
// meanwhile are lost, as the receiver is off.
#pragma once

#include <chrono>
#include <functional>

#include <sim_avr.h>

#include "uart_bridge.h"

namespace brindel::chipsim {

inline constexpr auto kStartUpTime = std::chrono::microseconds(65'000 + 1'000);

// Holds the chip from now. While it is held, the line's other source of
// resets is watched (HostEnd::WaitUntil): when it wakes the wait and
// resetAgain() says a reset came, the start-up begins anew, as it does on the chip.
void HoldThroughStartUp(avr_t* avr, UartBridge& bridge, const std::function<bool()>& resetAgain);

}  // namespace brindel::chipsim
