// The auto-reset of an Arduino Uno or Nano: opening its port raises the
// USB-serial chip's DTR line, whose edge resets the ATmega through a
// capacitor. Here every open of the pseudo-terminal's slave, seen through
// inotify, resets the simulated chip, which then waits out its start-up time
// before it runs; bytes that come meanwhile are lost, as on the board.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <sim_avr.h>

#include "resets.h"
#include "uart_bridge.h"

namespace brindel::chipsim {

// An Uno's fuses (low 0xFF: full-swing crystal, slowly rising power) hold
// the chip for 16K clock cycles plus 65 ms after a reset before it runs.
inline constexpr auto kStartUpTime = std::chrono::microseconds(65'000 + 1'000);

class AutoReset {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Watches the slave's node; empty, with the reason in error, if it cannot.
  static std::unique_ptr<AutoReset> Watch(const std::string& slavePath, avr_t* avr, Resets& resets,
                                          UartBridge& bridge, std::string* error);
  AutoReset(Key, int fd, avr_t* avr, Resets& resets, UartBridge& bridge);
  ~AutoReset();
  AutoReset(const AutoReset&) = delete;
  AutoReset& operator=(const AutoReset&) = delete;

  // Readable when the line was opened.
  [[nodiscard]] int Fd() const { return fd_; }
  // If the line was opened since the last look: resets the chip and holds it
  // through its start-up time (on the wall clock, and the chip's clock moves
  // on by as much). True if it did.
  bool ServiceOpens();

 private:
  bool Opened();  // reads every pending notice
  void ResetAndHold();

  int fd_;
  avr_t* avr_;
  Resets& resets_;
  UartBridge& bridge_;
};

}  // namespace brindel::chipsim
