// Records the LED pins of the simulated chip: every write to their port that
// changes them becomes one line of the event log.
#pragma once

#include <cstdint>

#include <sim_avr.h>

#include "event_log.h"

namespace brindel::chipsim {

class LedWatch {
 public:
  LedWatch(avr_t* avr, EventLog& log);  // logs the pins' state at once
  ~LedWatch();
  LedWatch(const LedWatch&) = delete;
  LedWatch& operator=(const LedWatch&) = delete;

  [[nodiscard]] std::uint8_t Leds() const { return leds_; }
  // A reset makes every pin an input: the LEDs go dark.
  void AfterReset();

 private:
  static void OnPortWrite(avr_irq_t* irq, std::uint32_t value, void* param);

  avr_t* avr_;
  EventLog& log_;
  avr_irq_t* port_ = nullptr;
  std::uint8_t leds_ = 0;
};

}  // namespace brindel::chipsim
