#include "start_up_hold.h"

#include <algorithm>
#include <vector>

namespace brindel::chipsim {

namespace {

// The chip's clock and the timers of its own peripherals moved on together;
// the line's (the bridge's) belong to the world outside, which runs on.
// The library keeps its pending timers sorted by when they are due: they
// are put back in order.
void MoveClockOn(avr_t* avr, const UartBridge& bridge, avr_cycle_count_t cycles) {
  avr->cycle += cycles;
  std::vector<avr_cycle_timer_slot_p> pending;
  for (avr_cycle_timer_slot_p slot = avr->cycle_timers.timer; slot != nullptr; slot = slot->next) {
    if (slot->param != &bridge) slot->when += cycles;
    pending.push_back(slot);
  }
  std::stable_sort(pending.begin(), pending.end(), [](auto a, auto b) { return a->when < b->when; });
  avr_cycle_timer_slot_p next = nullptr;
  for (auto slot = pending.rbegin(); slot != pending.rend(); ++slot) {
    (*slot)->next = next;
    next = *slot;
  }
  avr->cycle_timers.timer = next;
}

}  // namespace

void HoldThroughStartUp(avr_t* avr, UartBridge& bridge, const std::function<bool()>& resetAgain) {
  using Clock = std::chrono::steady_clock;
  auto credited = Clock::now();
  // Moved on before a reset in the hold is recorded, and at its end.
  const auto creditHeld = [&] {
    const auto now = Clock::now();
    const auto held = std::chrono::duration_cast<std::chrono::microseconds>(now - credited).count();
    MoveClockOn(avr, bridge, static_cast<avr_cycle_count_t>(held) * (avr->frequency / 1'000'000));
    credited += std::chrono::microseconds(held);
  };
  auto runsAt = credited + kStartUpTime;
  for (auto now = credited; now < runsAt; now = Clock::now()) {
    // Nothing (the time is up, or a signal): look again.
    const HostEnd::Woken woken = bridge.Host().WaitUntil(runsAt);
    if (woken.bytes) bridge.Discard();
    if (woken.resetSource) {
      creditHeld();
      if (resetAgain()) runsAt = Clock::now() + kStartUpTime;
    }
  }
  creditHeld();
}

}  // namespace brindel::chipsim
