#include "uart_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <avr_uart.h>
#include <sim_cycle_timers.h>

#include "chip.h"

namespace brindel::chipsim {

UartBridge::UartBridge(avr_t* avr, platform::CommHandle master, EventLog& log)
    : avr_(avr), master_(std::move(master)), log_(log) {
  const int fd = master_.Native();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  // No console echo of the firmware's bytes, and no sleeping of the core when
  // it polls the status register: both only slow the chip down.
  std::uint32_t flags = 0;
  avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~static_cast<std::uint32_t>(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
  avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

  input_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  output_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
  room_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON);
  full_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF);
  avr_irq_register_notify(output_, &UartBridge::OnOutput, this);
  avr_irq_register_notify(room_, &UartBridge::OnRoom, this);
  avr_irq_register_notify(full_, &UartBridge::OnFull, this);
}

UartBridge::~UartBridge() {
  avr_irq_unregister_notify(output_, &UartBridge::OnOutput, this);
  avr_irq_unregister_notify(room_, &UartBridge::OnRoom, this);
  avr_irq_unregister_notify(full_, &UartBridge::OnFull, this);
}

void UartBridge::Service() {
  std::uint8_t buffer[256];
  for (;;) {
    const ssize_t got = ::read(master_.Native(), buffer, sizeof buffer);
    if (got <= 0) break;  // nothing more now; the kept slave end means no hang-up
    waiting_.insert(waiting_.end(), buffer, buffer + got);
  }
  Feed();
}

void UartBridge::ChipReset() {
  for (const std::uint32_t value : waiting_) {
    if ((value & UART_INPUT_FE) == 0) log_.Lost(ChipMicros(avr_), static_cast<std::uint8_t>(value));
  }
  waiting_.clear();
  uartHasRoom_ = true;
}

void UartBridge::Discard() {
  std::uint8_t buffer[256];
  for (;;) {
    const ssize_t got = ::read(master_.Native(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) log_.Lost(ChipMicros(avr_), buffer[i]);
  }
}

void UartBridge::AddNoise(int count) {
  noise_ = count;
  avr_cycle_timer_register_usec(avr_, 100'000, &UartBridge::OnNoiseDue, this);
}

avr_cycle_count_t UartBridge::OnNoiseDue(avr_t* /*avr*/, avr_cycle_count_t /*when*/, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  // What a line settling sends: bits at random, here 0x55 and 0x00 in turn.
  for (int i = 0; i < self->noise_; ++i) self->waiting_.push_back((i % 2 == 0 ? 0x55u : 0x00u) | UART_INPUT_FE);
  self->Feed();
  return 0;  // once
}

void UartBridge::Feed() {
  while (uartHasRoom_ && !waiting_.empty()) {
    const std::uint32_t value = waiting_.front();
    waiting_.pop_front();
    const auto byte = static_cast<std::uint8_t>(value);
    if ((value & UART_INPUT_FE) != 0) {
      log_.Noise(ChipMicros(avr_), byte);
    } else {
      log_.Received(ChipMicros(avr_), byte);
    }
    avr_raise_irq(input_, value);  // may report the buffer full at once
  }
}

void UartBridge::OnOutput(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  const auto byte = static_cast<std::uint8_t>(value);
  self->log_.Sent(ChipMicros(self->avr_), byte);
  if (::write(self->master_.Native(), &byte, 1) == 1) {
    self->warnedFull_ = false;
  } else if (!self->warnedFull_ && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // Like a real line: bytes nobody takes are lost. Said once per spell.
    std::fprintf(stderr, "brindel-board-sim: the program does not read; answers are dropped\n");
    self->warnedFull_ = true;
  }
}

void UartBridge::OnRoom(avr_irq_t* /*irq*/, std::uint32_t /*value*/, void* param) {
  auto* self = static_cast<UartBridge*>(param);
  self->uartHasRoom_ = true;
  self->Feed();
}

void UartBridge::OnFull(avr_irq_t* /*irq*/, std::uint32_t /*value*/, void* param) {
  static_cast<UartBridge*>(param)->uartHasRoom_ = false;
}

}  // namespace brindel::chipsim
