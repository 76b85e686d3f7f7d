// The ATmega328P's USART0 receiver, in place of libsimavr 1.6's: that one
// takes 64 bytes into a buffer, raises the receive flag a byte-time after a
// byte is handed in, and loses nothing while its XON/XOFF lines are obeyed,
// which no chip does. Here, as the data sheet's USART0 sections "Receiving
// Frames", "Receive Complete Flag and Interrupt" and "Receiver Error Flags"
// describe:
//
// - The receive buffer (UDR0) holds two frames; a third that completes waits
//   in the shift register, and moves into the buffer as soon as a read of
//   UDR0 makes room.
// - When the start bit of another frame is seen while both are full and a
//   frame waits in the shift register, that waiting frame is lost (overrun)
//   and the data overrun flag DOR0 goes with the frame being received.
// - FE0 and DOR0 belong to the frame at the head of the buffer: UCSR0A reads
//   them for it, and they are gone with it when UDR0 is read.
// - RXC0 is set while the buffer holds a frame, and the interrupt (RXCIE0)
//   comes again after each read that leaves one there.
// - With RXEN0 off (after every reset until the program sets it) no frame is
//   received, and turning it off empties the buffer.
//
// The transmitter stays the library's, with its byte time corrected: 1.6
// counts a parity bit in every frame (11 bits for 8N1), 10% slow.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <avr_uart.h>
#include <sim_avr.h>

#include "event_log.h"
#include "uart_line.h"

namespace brindel::chipsim {

// ATmega328P USART0 registers and bits (data sheet, "Register Description").
namespace usart0 {
inline constexpr std::uint16_t kUcsrA = 0xC0, kUcsrB = 0xC1, kUcsrC = 0xC2, kUbrrL = 0xC4, kUbrrH = 0xC5,
                               kUdr = 0xC6;
inline constexpr std::uint8_t kRxc = 1u << 7, kFe = 1u << 4, kDor = 1u << 3, kU2x = 1u << 1;
inline constexpr std::uint8_t kRxcie = 1u << 7, kRxen = 1u << 4;
}  // namespace usart0

// The chip's receiver clock from its registers: (UBRR0 + 1) x 16 cycles a
// bit, x 8 with U2X0 (data sheet, "Clock Generation").
ReceiverClock ChipUartClock(const avr_t* avr);

class UartReceiver {
 public:
  UartReceiver(avr_t* avr, EventLog& log);
  ~UartReceiver();
  UartReceiver(const UartReceiver&) = delete;
  UartReceiver& operator=(const UartReceiver&) = delete;

  // A frame's start bit was seen: it may overrun a frame left waiting.
  void StartBit();
  // A frame is complete in the shift register.
  void Complete(std::uint8_t byte, bool framingError);
  [[nodiscard]] bool Enabled() const;
  // Called after every reset of the chip (its cycle timers are gone then).
  void OnReset(std::function<void()> afterReset) { afterReset_ = std::move(afterReset); }

 private:
  struct Held {
    std::uint8_t byte;
    bool framingError;
    bool overrun;
  };
  static std::uint8_t ReadData(avr_t* avr, avr_io_addr_t addr, void* param);
  static std::uint8_t ReadStatus(avr_t* avr, avr_io_addr_t addr, void* param);
  static void Written(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param);
  static void Reset(avr_io_t* io);
  void Enter(const Held& frame);
  void UpdateFlag();
  void FixByteTime();
  void Flush();

  // First, so the library finds this module's reset in its list of them.
  struct ResetHook {
    avr_io_t io{};
    UartReceiver* owner = nullptr;
  } resetHook_;
  avr_t* avr_;
  EventLog& log_;
  avr_uart_t* uart_ = nullptr;
  std::deque<Held> buffer_;      // UDR0: at most two
  std::optional<Held> shifter_;  // complete, waiting for room
  bool overrunPending_ = false;  // DOR0 for the frame being received
  std::uint8_t lastRead_ = 0;
  std::function<void()> afterReset_;
  std::vector<std::uint16_t> storesTo_;  // registers only this one writes
  struct SavedRead {
    avr_io_read_t c;
    void* param;
  } savedData_{}, savedStatus_{};
};

}  // namespace brindel::chipsim
