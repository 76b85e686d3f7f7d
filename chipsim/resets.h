// The chip's resets, each one line of the record: power-on at the start, an
// external one (a pulse on the RESET pin, made here), and the watchdog's
// (made by the library). Also notes when the application section starts,
// which on an Uno is when the bootloader hands over.
#pragma once

#include <utility>

#include <sim_avr.h>

#include "event_log.h"
#include "led_watch.h"

namespace brindel::chipsim {

class Resets {
 public:
  Resets(avr_t* avr, EventLog& log, LedWatch& leds);  // logs the power-on
  ~Resets();
  Resets(const Resets&) = delete;
  Resets& operator=(const Resets&) = delete;

  // Resets the chip as its RESET pin does: the reset cause reads EXTRF.
  void External();
  // True once after each reset the watchdog made, for the chip to be held
  // through its start-up time.
  bool TakeWatchdogReset() { return std::exchange(watchdogReset_, false); }
  // After every instruction: logs the first one at the application's start.
  void Step() {
    if (!appStarted_ && avr_->pc == 0) AppStarted();
  }

 private:
  static void OnReset(avr_t* avr);
  void AppStarted();

  avr_t* avr_;
  EventLog& log_;
  LedWatch& leds_;
  void (*previous_)(avr_t*);
  bool external_ = false;
  bool watchdogReset_ = false;
  bool appStarted_ = false;
};

}  // namespace brindel::chipsim
