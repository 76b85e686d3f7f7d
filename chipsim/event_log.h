// The simulated chip's record, one line per event, stamped with simulated
// time in microseconds since reset:
//   <us> leds <lit LEDs, or none>     the LED pins changed
//   <us> rx <byte in decimal>         a byte entered the chip's receive buffer (UDR0)
//   <us> noise <byte in decimal>      one with a bad stop bit (FE0) did
//   <us> tx <character>               the chip's UART sent a byte
//   <us> reset <cause>                the chip was reset: power-on, external
//                                     (the line was opened) or watchdog
//   <us> lost <byte in decimal>       a byte came while the chip's receiver was off
//                                     (held in reset, or RXEN0 not yet set)
//   <us> overrun <byte in decimal>    a byte lost in the receiver: it waited in the
//                                     shift register, both buffer places full,
//                                     when the next start bit came
//   <us> host <byte in decimal>[ fe]  the program's UART read a byte from the chip
//                                     (fe: with a framing error), and the adapter
//                                     handed it over
//   <us> app                          the application section started (at its
//                                     address 0), once after each reset
//   <us> lines <dtr rts, or none>     the program's modem lines changed: the
//                                     asserted ones (modem_lines.h)
// Lines are flushed as written, so a reader sees an LED change before the
// code that reports it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace brindel::chipsim {

// The LED pins' names in the log, by bit of led_pins.h.
std::string LedNames(std::uint8_t ledBits);

// Who hears of the LEDs and the bytes sent as they happen, besides the
// file: the in-process chip (in_process_chip.h). Called on the chip's thread.
class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void LedsChanged(std::uint8_t ledBits) = 0;  // led_pins.h's bits
  virtual void ByteSent(std::uint8_t byte) = 0;
};

class EventLog {
 public:
  EventLog() = default;  // records nothing
  // May be null; outlives the log's use.
  void Listen(EventListener* listener) { listener_ = listener; }
  // Appends to a new or emptied file; false when it cannot be opened.
  bool Open(const std::string& path);

  void Leds(std::uint64_t micros, std::uint8_t ledBits);
  void Received(std::uint64_t micros, std::uint8_t byte);
  void Noise(std::uint64_t micros, std::uint8_t byte);
  void Sent(std::uint64_t micros, std::uint8_t byte);
  void Reset(std::uint64_t micros, const char* cause);
  void Lost(std::uint64_t micros, std::uint8_t byte);
  void Overrun(std::uint64_t micros, std::uint8_t byte);
  void Host(std::uint64_t micros, std::uint8_t byte, bool framingError);
  void AppStarted(std::uint64_t micros);
  void Lines(std::uint64_t micros, bool dtr, bool rts);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  EventListener* listener_ = nullptr;
};

}  // namespace brindel::chipsim
