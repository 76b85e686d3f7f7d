#include "uart_receiver.h"

#include <cstring>

#include <sim_interrupts.h>
#include <sim_io.h>

#include "chip.h"

namespace brindel::chipsim {

ReceiverClock ChipUartClock(const avr_t* avr) {
  using namespace usart0;
  const unsigned ubrr = avr->data[kUbrrL] | ((avr->data[kUbrrH] & 0x0Fu) << 8);
  const bool doubleSpeed = (avr->data[kUcsrA] & kU2x) != 0;
  const int perBit = doubleSpeed ? 8 : 16;
  return {static_cast<double>((ubrr + 1) * static_cast<unsigned>(perBit)), perBit};
}

namespace {
avr_uart_t* FindUart0(avr_t* avr) {
  for (avr_io_t* port = avr->io_port; port != nullptr; port = port->next) {
    // avr_uart_t begins with its avr_io_t.
    if (port->kind != nullptr && std::strcmp(port->kind, "uart") == 0 &&
        reinterpret_cast<avr_uart_t*>(port)->name == '0') {
      return reinterpret_cast<avr_uart_t*>(port);
    }
  }
  return nullptr;
}
}  // namespace

UartReceiver::UartReceiver(avr_t* avr, EventLog& log) : avr_(avr), log_(log), uart_(FindUart0(avr)) {
  using namespace usart0;
  resetHook_.owner = this;
  resetHook_.io.kind = "brindel-uart-receiver";
  resetHook_.io.reset = &UartReceiver::Reset;
  avr_register_io(avr_, &resetHook_.io);
  // The library's own handlers for UDR0 and UCSR0A are set aside: it refuses
  // a second reader of a register.
  auto& data = avr_->io[AVR_DATA_TO_IO(kUdr)].r;
  auto& status = avr_->io[AVR_DATA_TO_IO(kUcsrA)].r;
  savedData_ = {data.c, data.param};
  savedStatus_ = {status.c, status.param};
  data.c = &UartReceiver::ReadData;
  data.param = this;
  status.c = &UartReceiver::ReadStatus;
  status.param = this;
  // After the library's writers of these (they share a register). Where the
  // library has none (UCSR0C, UBRR0H), this one is the only writer and
  // stores the value, as the core would have.
  for (const std::uint16_t reg : {kUcsrA, kUcsrB, kUcsrC, kUbrrL, kUbrrH}) {
    if (avr_->io[AVR_DATA_TO_IO(reg)].w.c == nullptr) storesTo_.push_back(reg);
    avr_register_io_write(avr_, reg, &UartReceiver::Written, this);
  }
  FixByteTime();
}

UartReceiver::~UartReceiver() {
  using namespace usart0;
  auto& data = avr_->io[AVR_DATA_TO_IO(kUdr)].r;
  auto& status = avr_->io[AVR_DATA_TO_IO(kUcsrA)].r;
  data.c = savedData_.c;
  data.param = savedData_.param;
  status.c = savedStatus_.c;
  status.param = savedStatus_.param;
  // Out of the library's list of modules, which outlives this one.
  for (avr_io_t** link = &avr_->io_port; *link != nullptr; link = &(*link)->next) {
    if (*link == &resetHook_.io) {
      *link = resetHook_.io.next;
      break;
    }
  }
  // The library cannot take back a writer of a shared register: the chip
  // must run no more once this is gone (main ends it first).
  resetHook_.owner = nullptr;
}

bool UartReceiver::Enabled() const { return (avr_->data[usart0::kUcsrB] & usart0::kRxen) != 0; }

void UartReceiver::StartBit() {
  if (!Enabled()) return;
  if (buffer_.size() >= 2 && shifter_) {
    log_.Overrun(ChipMicros(avr_), shifter_->byte);
    shifter_.reset();
    overrunPending_ = true;
  }
}

void UartReceiver::Complete(std::uint8_t byte, bool framingError) {
  if (!Enabled()) {
    log_.Lost(ChipMicros(avr_), byte);
    return;
  }
  const Held frame{byte, framingError, overrunPending_};
  overrunPending_ = false;
  if (buffer_.size() < 2) {
    Enter(frame);
  } else if (!shifter_) {
    shifter_ = frame;
  } else {
    // Two start bits cannot both have been missed; kept for safety.
    log_.Overrun(ChipMicros(avr_), byte);
  }
}

void UartReceiver::Enter(const Held& frame) {
  if (frame.framingError) {
    log_.Noise(ChipMicros(avr_), frame.byte);
  } else {
    log_.Received(ChipMicros(avr_), frame.byte);
  }
  buffer_.push_back(frame);
  UpdateFlag();
}

void UartReceiver::UpdateFlag() {
  if (uart_ == nullptr) return;
  if (buffer_.empty()) {
    avr_clear_interrupt_if(avr_, &uart_->rxc, 0);
    avr_regbit_clear(avr_, uart_->rxc.raised);
  } else {
    // Once more after each read that leaves a frame: the flag stays set, and
    // with RXCIE0 the interrupt comes again, as the chip's level does.
    avr_raise_interrupt(avr_, &uart_->rxc);
  }
}

std::uint8_t UartReceiver::ReadData(avr_t* avr, avr_io_addr_t addr, void* param) {
  auto* self = static_cast<UartReceiver*>(param);
  if (!self->buffer_.empty() && self->Enabled()) {
    self->lastRead_ = self->buffer_.front().byte;
    self->buffer_.pop_front();
    if (self->shifter_) {
      self->Enter(*self->shifter_);
      self->shifter_.reset();
    } else {
      self->UpdateFlag();
    }
  }
  avr->data[addr] = self->lastRead_;
  return self->lastRead_;
}

std::uint8_t UartReceiver::ReadStatus(avr_t* avr, avr_io_addr_t addr, void* param) {
  using namespace usart0;
  auto* self = static_cast<UartReceiver*>(param);
  std::uint8_t status = avr->data[addr] & static_cast<std::uint8_t>(~(kFe | kDor | kRxc));
  if (!self->buffer_.empty()) {
    const Held& head = self->buffer_.front();
    status |= kRxc;
    if (head.framingError) status |= kFe;
    if (head.overrun) status |= kDor;
  }
  avr->data[addr] = status;
  return status;
}

void UartReceiver::Written(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param) {
  auto* self = static_cast<UartReceiver*>(param);
  for (const std::uint16_t reg : self->storesTo_) {
    if (reg == addr) avr_core_watch_write(avr, addr, value);
  }
  if (addr == usart0::kUcsrB) {
    if (!self->Enabled()) {
      self->Flush();
    } else if (!self->buffer_.empty()) {
      self->UpdateFlag();  // RXCIE0 turned on with a frame waiting
    }
  }
  self->FixByteTime();
}

void UartReceiver::FixByteTime() {
  if (uart_ == nullptr) return;
  // 8N1, as the firmware and bootloaders use: start, 8 data, 1 stop bit.
  const ReceiverClock clock = ChipUartClock(avr_);
  const bool twoStops = (avr_->data[usart0::kUcsrC] & (1u << 3)) != 0;
  const bool parity = (avr_->data[usart0::kUcsrC] & (3u << 4)) != 0;
  uart_->cycles_per_byte =
      static_cast<avr_cycle_count_t>(clock.bitCycles) * static_cast<avr_cycle_count_t>(10 + twoStops + parity);
}

void UartReceiver::Flush() {
  buffer_.clear();
  shifter_.reset();
  overrunPending_ = false;
  UpdateFlag();
}

void UartReceiver::Reset(avr_io_t* io) {
  UartReceiver* self = reinterpret_cast<ResetHook*>(io)->owner;
  if (self == nullptr) return;
  self->buffer_.clear();
  self->shifter_.reset();
  self->overrunPending_ = false;
  self->lastRead_ = 0;
  if (self->afterReset_) self->afterReset_();
}

}  // namespace brindel::chipsim
