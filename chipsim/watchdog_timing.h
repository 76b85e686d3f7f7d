// The watchdog's time-out when its prescaler changes. The ATmega328P's
// watchdog counts cycles of its 128 kHz oscillator and times out when the
// count reaches the period the WDP bits select (data sheet, "Watchdog Timer
// Prescale Select": 2K cycles = 16 ms ... 1024K = 8 s); changing the WDP
// bits (in the WDCE timed sequence) does not restart the count, which is why
// the data sheet resets the watchdog before such a change.
//
// libsimavr 1.6 (avr_watchdog.c) reads the old prescaler after the new value
// is written, so it never sees a change while the watchdog stays on and
// keeps the old time-out: Optiboot's "16 ms" after a bad command (its
// verifySpace) came a whole second (its earlier setting) after the last WDR.
// Here the time-out is put where the chip's would be: the new period counted
// from the last restart of the count, or at once if that is already past.
#pragma once

#include <cstdint>

#include <sim_avr.h>
#include <avr_watchdog.h>

namespace brindel::chipsim {

class WatchdogTiming {
 public:
  explicit WatchdogTiming(avr_t* avr);
  ~WatchdogTiming();
  WatchdogTiming(const WatchdogTiming&) = delete;
  WatchdogTiming& operator=(const WatchdogTiming&) = delete;

 private:
  static void Written(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param);

  avr_t* avr_;
  avr_watchdog_t* watchdog_ = nullptr;
  avr_io_write_t libraryWrite_ = nullptr;
  void* libraryParam_ = nullptr;
};

}  // namespace brindel::chipsim
