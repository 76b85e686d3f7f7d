#include "watchdog_timing.h"

#include <cstdint>
#include <cstring>

#include <sim_cycle_timers.h>

namespace brindel::chipsim {

namespace {
constexpr avr_io_addr_t kWdtcsr = 0x60;
constexpr std::uint8_t kWdie = 1u << 6;
constexpr std::uint8_t kWde = 1u << 3;
// WDP3 is bit 5, WDP2..0 bits 2..0.
unsigned Prescaler(std::uint8_t wdtcsr) { return ((wdtcsr >> 2) & 0x8u) | (wdtcsr & 0x7u); }
bool Running(std::uint8_t wdtcsr) { return (wdtcsr & (kWde | kWdie)) != 0; }

// The library's time-out timer; its other one for the watchdog, which ends
// the WDCE window 4 cycles after it opened, is always the sooner.
avr_cycle_timer_slot_p PendingTimeOut(avr_t* avr, const void* watchdog) {
  avr_cycle_timer_slot_p latest = nullptr;
  for (avr_cycle_timer_slot_p slot = avr->cycle_timers.timer; slot != nullptr; slot = slot->next) {
    if (slot->param == watchdog && (latest == nullptr || slot->when > latest->when)) latest = slot;
  }
  return latest;
}
}  // namespace

WatchdogTiming::WatchdogTiming(avr_t* avr) : avr_(avr) {
  for (avr_io_t* port = avr->io_port; port != nullptr; port = port->next) {
    if (port->kind != nullptr && std::strcmp(port->kind, "watchdog") == 0) {
      watchdog_ = reinterpret_cast<avr_watchdog_t*>(port);  // it begins with its avr_io_t
    }
  }
  auto& write = avr_->io[AVR_DATA_TO_IO(kWdtcsr)].w;
  libraryWrite_ = write.c;
  libraryParam_ = write.param;
  if (watchdog_ == nullptr || libraryWrite_ == nullptr) return;
  write.c = &WatchdogTiming::Written;
  write.param = this;
}

WatchdogTiming::~WatchdogTiming() {
  auto& write = avr_->io[AVR_DATA_TO_IO(kWdtcsr)].w;
  if (write.c == &WatchdogTiming::Written) {
    write.c = libraryWrite_;
    write.param = libraryParam_;
  }
}

void WatchdogTiming::Written(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param) {
  auto* self = static_cast<WatchdogTiming*>(param);
  const std::uint8_t before = avr->data[addr];
  const avr_cycle_count_t oldPeriod = self->watchdog_->cycle_count;
  const avr_cycle_timer_slot_p pending = PendingTimeOut(avr, self->watchdog_);
  const avr_cycle_count_t oldDue = pending != nullptr ? pending->when : 0;
  const avr_cycle_timer_t timeOut = pending != nullptr ? pending->timer : nullptr;
  self->libraryWrite_(avr, addr, value, self->libraryParam_);
  const std::uint8_t after = avr->data[addr];
  if (timeOut == nullptr || !Running(before) || !Running(after) || Prescaler(before) == Prescaler(after)) return;
  // The count began a period before the old time-out.
  const avr_cycle_count_t countFrom = oldDue - oldPeriod;
  const avr_cycle_count_t newDue = countFrom + self->watchdog_->cycle_count;
  const avr_cycle_count_t delay = newDue > avr->cycle ? newDue - avr->cycle : 0;
  avr_cycle_timer_register(avr, delay, timeOut, self->watchdog_);
}

}  // namespace brindel::chipsim
