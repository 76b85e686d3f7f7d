#include "uart_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <avr_uart.h>
#include <sim_cycle_timers.h>

#include "chip.h"

namespace brindel::chipsim {

namespace {

// The bit that marks a byte read with a framing error, above the byte.
constexpr std::uint16_t kFramingError = 0x100;
// Bit times after a line's last frame by which its receiver has read all.
constexpr double kReadAllWithin = 2 * kBitsPerFrame;

// The host's UART samples 16 times a bit, as the common USB-serial chips do.
ReceiverClock HostClock(int baud) { return {static_cast<double>(kClockHz) / baud, 16}; }

}  // namespace

UartBridge::UartBridge(avr_t* avr, HostEnd& host, EventLog& log, int latencyMs)
    : avr_(avr),
      host_(host),
      log_(log),
      receiver_(avr, log),
      adapter_(static_cast<double>(latencyMs) * (kClockHz / 1000)) {
  // No console echo of the firmware's bytes, and no sleeping of the core when
  // it polls the status register: both only slow the chip down.
  std::uint32_t flags = 0;
  avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~static_cast<std::uint32_t>(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
  avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

  output_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
  avr_irq_register_notify(output_, &UartBridge::OnOutput, this);
  // A reset cancels every cycle timer: the lines go on regardless.
  receiver_.OnReset([this] {
    // The transmitter lets go of the line mid-frame.
    if (toHost_) toHost_->CutAt(static_cast<double>(avr_->cycle));
    ScheduleToChip();
    ScheduleToHost();
    if (noise_ > 0) avr_cycle_timer_register_usec(avr_, 100'000, &UartBridge::OnNoiseDue, this);
  });
}

UartBridge::~UartBridge() {
  avr_irq_unregister_notify(output_, &UartBridge::OnOutput, this);
  avr_cycle_timer_cancel(avr_, &UartBridge::OnToChipDue, this);
  avr_cycle_timer_cancel(avr_, &UartBridge::OnToHostDue, this);
  avr_cycle_timer_cancel(avr_, &UartBridge::OnNoiseDue, this);
}

void UartBridge::At(double cycle, avr_cycle_timer_t timer) {
  const double now = static_cast<double>(avr_->cycle);
  const auto delay = static_cast<avr_cycle_count_t>(cycle > now ? std::ceil(cycle - now) : 0);
  avr_cycle_timer_register(avr_, delay, timer, this);
}

// ---- program to chip

void UartBridge::ServiceAt(avr_cycle_count_t nowCycle) {
  const double now = static_cast<double>(nowCycle);
  std::uint8_t buffer[256];
  bool wrote = false;
  for (;;) {
    const std::size_t got = host_.Take(buffer);
    if (got == 0) break;  // nothing more now
    const int baud = host_.Baud();
    if (baud <= 0) continue;  // no speed, no line: B0 hangs up
    const double bit = static_cast<double>(kClockHz) / baud;
    const ReceiverClock chip = ChipUartClock(avr_);
    if (!toChip_ || toChip_->SenderBitCycles() != bit || toChip_->Receiver().bitCycles != chip.bitCycles ||
        toChip_->Receiver().samplesPerBit != chip.samplesPerBit) {
      // Either end changed its speed: the receiver starts afresh.
      ReadToChip(std::max(now, toChipFree_));
      toChip_.emplace(bit, chip);
    }
    // Into a receiver that is off (the chip is in reset, or its program has
    // not turned it on yet): the bytes as sent are lost, not what a receiver
    // at the chip's reset baud would make of them. (One that turns on while
    // they are still on the line misses them just as well.)
    const bool receiverOff = !receiver_.Enabled() && toChipFree_ <= now;
    for (std::size_t i = 0; i < got; ++i) {
      const double start = std::max(now, toChipFree_);
      if (receiverOff) {
        log_.Lost(ChipMicros(avr_), buffer[i]);
        toChipFree_ = start + kBitsPerFrame * bit;
        continue;
      }
      toChip_->Add({start, buffer[i]});
      toChipFree_ = start + kBitsPerFrame * bit;
    }
    wrote = true;
  }
  if (!wrote) return;
  ReadToChip(std::max(now, toChipFree_));
  ScheduleToChip();
}

void UartBridge::ReadToChip(double horizon) {
  if (!toChip_) return;
  for (const ReadFrame& frame : toChip_->ReadUntil(horizon)) arrivals_.push_back({frame, false});
  toChipLastLook_ = horizon;
}

void UartBridge::ScheduleToChip() {
  double due = INFINITY;
  if (!arrivals_.empty()) {
    const Arrival& next = arrivals_.front();
    due = next.started ? next.frame.done : next.frame.startSample;
  }
  // Frames still on the line whose reading goes past what is known: looked
  // at again once the line has surely gone quiet.
  if (toChip_ && toChipLastLook_ < toChipFree_ + kReadAllWithin * toChip_->Receiver().bitCycles) {
    due = std::min(due, toChipFree_ + kReadAllWithin * toChip_->Receiver().bitCycles);
  }
  if (std::isfinite(due)) At(due, &UartBridge::OnToChipDue);
}

avr_cycle_count_t UartBridge::OnToChipDue(avr_t* avr, avr_cycle_count_t /*when*/, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  const double now = static_cast<double>(avr->cycle);
  self->ReadToChip(std::max(now, self->toChipFree_));
  while (!self->arrivals_.empty()) {
    Arrival& next = self->arrivals_.front();
    if (!next.started) {
      if (next.frame.startSample > now) break;
      next.started = true;
      self->receiver_.StartBit();
    }
    if (next.frame.done > now) break;
    self->receiver_.Complete(next.frame.byte, next.frame.framingError);
    self->arrivals_.pop_front();
  }
  self->ScheduleToChip();
  return 0;  // ScheduleToChip set the next one
}

void UartBridge::ChipReset() {
  const double now = static_cast<double>(avr_->cycle);
  for (const Arrival& arrival : arrivals_) log_.Lost(ChipMicros(avr_), arrival.frame.byte);
  arrivals_.clear();
  toChip_.reset();
  toChipFree_ = now;
  // The chip's transmitter lets go of the line mid-frame, and it goes idle;
  // the adapter, not reset, hands over what it read without waiting for the
  // chip, which is held in reset on the wall clock alone.
  if (toHost_) {
    toHost_->CutAt(now);
    ReadToHost(INFINITY);
    toHost_.reset();
  }
  toHostFree_ = now;
  for (const ReadFrame& frame : toHostRead_) {
    adapter_.Add(static_cast<std::uint16_t>(frame.byte | (frame.framingError ? kFramingError : 0)), now);
  }
  toHostRead_.clear();
  if (adapter_.Due()) WriteToProgram(adapter_.Take());
}

void UartBridge::Discard() {
  std::uint8_t buffer[256];
  for (;;) {
    const std::size_t got = host_.Take(buffer);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) log_.Lost(ChipMicros(avr_), buffer[i]);
  }
}

void UartBridge::AddNoise(int count) {
  noise_ = count;
  avr_cycle_timer_register_usec(avr_, 100'000, &UartBridge::OnNoiseDue, this);
}

avr_cycle_count_t UartBridge::OnNoiseDue(avr_t* avr, avr_cycle_count_t /*when*/, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  // What a line settling sends: bits at random, here 0x55 and 0x00 in turn,
  // each with its stop bit low, one frame time apart at the chip's baud.
  const double frame = kBitsPerFrame * ChipUartClock(avr).bitCycles;
  double at = static_cast<double>(avr->cycle);
  for (const Arrival& arrival : self->arrivals_) at = std::max(at, arrival.frame.done + 1);
  for (int i = 0; i < self->noise_; ++i) {
    ReadFrame noise;
    noise.startSample = at + i * frame;
    noise.done = noise.startSample + frame * 0.95;
    noise.byte = i % 2 == 0 ? 0x55 : 0x00;
    noise.framingError = true;
    self->arrivals_.push_back({noise, false});
  }
  self->noise_ = 0;
  self->ScheduleToChip();
  return 0;  // once
}

// ---- chip to program

void UartBridge::OnOutput(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  const auto byte = static_cast<std::uint8_t>(value);
  self->log_.Sent(ChipMicros(self->avr_), byte);
  const double now = static_cast<double>(self->avr_->cycle);
  const double bit = ChipUartClock(self->avr_).bitCycles;
  int baud = self->host_.Baud();
  if (baud <= 0) baud = 9600;  // a line with no speed set reads as the tty default
  const ReceiverClock host = HostClock(baud);
  if (!self->toHost_ || self->toHost_->SenderBitCycles() != bit || self->toHost_->Receiver().bitCycles != host.bitCycles) {
    self->ReadToHost(std::max(now, self->toHostFree_));
    self->toHost_.emplace(bit, host);
  }
  const double start = std::max(now, self->toHostFree_);
  self->toHost_->Add({start, byte});
  self->toHostFree_ = start + kBitsPerFrame * bit;
  self->ReadToHost(std::max(now, self->toHostFree_));
  self->ScheduleToHost();
}

void UartBridge::ReadToHost(double horizon) {
  if (!toHost_) return;
  for (const ReadFrame& frame : toHost_->ReadUntil(horizon)) toHostRead_.push_back(frame);
  toHostLastLook_ = horizon;
}

void UartBridge::ScheduleToHost() {
  double due = INFINITY;
  if (!toHostRead_.empty()) due = toHostRead_.front().done;
  if (const auto release = adapter_.Due()) due = std::min(due, *release);
  if (toHost_ && toHostLastLook_ < toHostFree_ + kReadAllWithin * toHost_->Receiver().bitCycles) {
    due = std::min(due, toHostFree_ + kReadAllWithin * toHost_->Receiver().bitCycles);
  }
  if (std::isfinite(due)) At(due, &UartBridge::OnToHostDue);
}

avr_cycle_count_t UartBridge::OnToHostDue(avr_t* avr, avr_cycle_count_t /*when*/, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  const double now = static_cast<double>(avr->cycle);
  self->ReadToHost(std::max(now, self->toHostFree_));
  while (!self->toHostRead_.empty() && self->toHostRead_.front().done <= now) {
    const ReadFrame& frame = self->toHostRead_.front();
    self->adapter_.Add(static_cast<std::uint16_t>(frame.byte | (frame.framingError ? kFramingError : 0)), frame.done);
    self->toHostRead_.pop_front();
    // A full packet goes at once, even with more bytes coming in this same look.
    if (const auto release = self->adapter_.Due(); release && *release <= now) self->WriteToProgram(self->adapter_.Take());
  }
  if (const auto release = self->adapter_.Due(); release && *release <= now) self->WriteToProgram(self->adapter_.Take());
  self->ScheduleToHost();
  return 0;
}

void UartBridge::WriteToProgram(const std::vector<std::uint16_t>& bytes) {
  std::vector<std::uint8_t> out;
  for (const std::uint16_t value : bytes) {
    const auto byte = static_cast<std::uint8_t>(value);
    log_.Host(ChipMicros(avr_), byte, (value & kFramingError) != 0);
    out.push_back(byte);
  }
  if (host_.Give(out)) {
    warnedFull_ = false;
  } else if (!warnedFull_) {
    // Like a real line: bytes nobody takes are lost. Said once per spell.
    std::fprintf(stderr, "brindel-board-sim: the program does not read; answers are dropped\n");
    warnedFull_ = true;
  }
}

}  // namespace brindel::chipsim
