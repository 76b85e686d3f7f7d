#include "resets.h"

#include <map>

#include "chip.h"

namespace brindel::chipsim {

namespace {
// The library calls the reset hook with the core alone; its own data field
// belongs to the real-time runner.
std::map<const avr_t*, Resets*>& Registry() {
  static std::map<const avr_t*, Resets*> registry;
  return registry;
}
}  // namespace

Resets::Resets(avr_t* avr, EventLog& log, LedWatch& leds) : avr_(avr), log_(log), leds_(leds), previous_(avr->reset) {
  Registry()[avr_] = this;
  avr_->reset = &Resets::OnReset;
  log_.Reset(ChipMicros(avr_), "power-on");
}

Resets::~Resets() {
  avr_->reset = previous_;
  Registry().erase(avr_);
}

void Resets::External() {
  external_ = true;
  avr_reset(avr_);
  external_ = false;
  // avr_reset clears every register; the cause is set as the chip sets it.
  avr_->data[kMcusr] = kExtrf;
}

void Resets::OnReset(avr_t* avr) {
  Resets* self = Registry().at(avr);
  if (self->previous_ != nullptr) self->previous_(avr);
  // The library resets by itself only when the watchdog runs out.
  self->log_.Reset(ChipMicros(avr), self->external_ ? "external" : "watchdog");
  self->watchdogReset_ = !self->external_;
  self->leds_.AfterReset();
  self->appStarted_ = false;
}

void Resets::AppStarted() {
  appStarted_ = true;
  log_.AppStarted(ChipMicros(avr_));
}

}  // namespace brindel::chipsim
