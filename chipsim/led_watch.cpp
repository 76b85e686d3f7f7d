#include "led_watch.h"

#include <avr_ioport.h>

#include "chip.h"
#include "led_pins.h"

namespace brindel::chipsim {

LedWatch::LedWatch(avr_t* avr, EventLog& log) : avr_(avr), log_(log) {
  // The whole port register at once: the firmware sets all five LEDs in one
  // write, and pin-by-pin notices would show half-changed states.
  port_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(LED_PORT_LETTER), IOPORT_IRQ_REG_PORT);
  if (port_ != nullptr) avr_irq_register_notify(port_, &LedWatch::OnPortWrite, this);
  log_.Leds(ChipMicros(avr_), leds_);
}

LedWatch::~LedWatch() {
  if (port_ != nullptr) avr_irq_unregister_notify(port_, &LedWatch::OnPortWrite, this);
}

void LedWatch::AfterReset() {
  if (leds_ == 0) return;
  leds_ = 0;
  log_.Leds(ChipMicros(avr_), leds_);
}

void LedWatch::OnPortWrite(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
  auto* self = static_cast<LedWatch*>(param);
  const auto leds = static_cast<std::uint8_t>(value & LED_MASK);
  if (leds == self->leds_) return;
  self->leds_ = leds;
  self->log_.Leds(ChipMicros(self->avr_), leds);
}

}  // namespace brindel::chipsim
