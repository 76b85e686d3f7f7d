#include "real_time.h"

#include <cstdio>

#include <sim_interrupts.h>

namespace brindel::chipsim {

namespace {
// Farther behind the clock than this (the process was stopped, the machine
// overloaded) the chip does not race to catch up: its clock is set afresh.
constexpr auto kGiveUpCatchingUp = std::chrono::milliseconds(50);
// Instructions run between looks at the line and the clock while the chip is awake.
constexpr int kInstructionsPerCheck = 512;
constexpr avr_cycle_count_t kNanosPerSecond = 1'000'000'000;
}  // namespace

RealTimeRunner::RealTimeRunner(avr_t* avr, UartBridge& bridge, Resets& resets, LineResets* lineResets,
                               const std::atomic<bool>& stop)
    : avr_(avr),
      bridge_(bridge),
      resets_(resets),
      lineResets_(lineResets),
      stop_(stop),
      flash_(avr),
      previousSleep_(avr->sleep),
      previousData_(avr->custom.data) {
  avr_->sleep = &RealTimeRunner::OnSleep;
  avr_->custom.data = this;
  // The chip's present cycle is now.
  start_ = Clock::now();
  start_ -= WallTimeOf(avr_->cycle) - start_;
}

RealTimeRunner::~RealTimeRunner() {
  avr_->sleep = previousSleep_;
  avr_->custom.data = previousData_;
}

// Whole seconds and the rest apart: cycles times 10^9 would overflow 64 bits
// after 19 minutes at 16 MHz.
RealTimeRunner::Clock::time_point RealTimeRunner::WallTimeOf(avr_cycle_count_t cycle) const {
  const avr_cycle_count_t hz = avr_->frequency;
  return start_ + std::chrono::seconds(cycle / hz) + std::chrono::nanoseconds(cycle % hz * kNanosPerSecond / hz);
}

avr_cycle_count_t RealTimeRunner::CycleAt(Clock::time_point when) const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when - start_).count();
  if (ns <= 0) return 0;
  const auto elapsed = static_cast<avr_cycle_count_t>(ns);
  const avr_cycle_count_t hz = avr_->frequency;
  return elapsed / kNanosPerSecond * hz + elapsed % kNanosPerSecond * hz / kNanosPerSecond;
}

avr_cycle_count_t RealTimeRunner::WaitFor(avr_cycle_count_t cycle) {
  const auto due = WallTimeOf(cycle);
  while (!stop_) {
    const auto now = Clock::now();
    if (now >= due) {
      if (now - due > kGiveUpCatchingUp) start_ += now - due;
      return cycle;
    }
    const HostEnd::Woken woken = bridge_.Host().WaitUntil(due);
    if (woken.bytes || woken.resetSource) {
      // An open is served by KeepPace, outside the core's run, as it resets
      // the core; the bytes written after it wait till then, to be lost.
      avr_cycle_count_t reached = CycleAt(Clock::now());
      if (reached > cycle) reached = cycle;
      if (reached < avr_->cycle) reached = avr_->cycle;
      // The bytes go on the line from the moment reached, not from the
      // sleep's start, which the core's clock still shows.
      if (!woken.resetSource) bridge_.ServiceAt(reached);
      return reached;
    }
    if (woken.failed) break;
  }
  return cycle;  // stopping: let the core move on and see the stop
}

void RealTimeRunner::OnSleep(avr_t* avr, avr_cycle_count_t howLong) {
  auto* self = static_cast<RealTimeRunner*>(avr->custom.data);
  if (avr_has_pending_interrupts(avr)) {
    // The core asks to sleep until its next timer even when a timer that just
    // fired (a byte received) raised an interrupt that will wake it: serve
    // that first, or every answer would wait for the next tick.
    avr->cycle -= howLong;
    return;
  }
  const avr_cycle_count_t due = avr->cycle + howLong;
  const avr_cycle_count_t reached = self->WaitFor(due);
  // The core adds the whole sleep after this returns; a byte from the program
  // ended it early, so only the time really slept counts (unsigned wrap-around
  // cancels out in that addition).
  if (reached > avr->cycle) {
    avr->cycle -= due - reached;
  } else {
    avr->cycle -= howLong;
  }
}

void RealTimeRunner::HoldAfterWatchdog() {
  if (lineResets_ != nullptr) {
    lineResets_->HoldAfterWatchdog();
    return;
  }
  bridge_.ChipReset();
  HoldThroughStartUp(avr_, bridge_, [] { return false; });
}

void RealTimeRunner::KeepPace() {
  if (lineResets_ != nullptr) lineResets_->ServiceOpens();
  bridge_.Service();
  const auto now = Clock::now();
  const auto due = WallTimeOf(avr_->cycle);
  if (due > now + std::chrono::milliseconds(1)) {
    WaitFor(avr_->cycle);
  } else if (now - due > kGiveUpCatchingUp) {
    start_ += now - due;
  }
}

int RealTimeRunner::Run() {
  while (!stop_) {
    for (int i = 0; i < kInstructionsPerCheck && !stop_; ++i) {
      // Z past the flash's end is wrapped as the chip wraps it (flash_addressing.h).
      const int state = flash_.Before() ? static_cast<int>(avr_->state) : avr_run(avr_);
      flash_.After();
      // The program counter wraps round at the end of the flash, as the
      // chip's does; the library would stop there.
      if (avr_->pc > avr_->flashend) avr_->pc &= avr_->flashend;
      if (resets_.TakeWatchdogReset()) {
        HoldAfterWatchdog();
        break;
      }
      resets_.Step();
      if (state == cpu_Done || state == cpu_Crashed) {
        ending_ = state == cpu_Done ? "stopped" : "crashed";
        return 1;
      }
      if (state == cpu_Sleeping) break;  // the sleep hook has kept the pace
    }
    KeepPace();
  }
  return 0;
}

}  // namespace brindel::chipsim
