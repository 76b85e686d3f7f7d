// The auto-reset of an Arduino Uno or Nano (Uno R3 schematic: the USB-serial
// chip's DTR# output reaches RESET through a 100 nF capacitor, RESET pulled up
// by 10k). Asserting DTR drives DTR# low, and that edge resets the ATmega:
// the OS asserts it at every open of the port, and a programmer (avrdude)
// drops and asserts it again. Here every open of the pseudo-terminal's slave,
// seen through inotify, and every assertion of DTR by a program calling
// through the modem-line shim (modem_lines.h) resets the simulated chip,
// which then waits out its start-up time before it runs; bytes that come
// meanwhile are lost, as on the board.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <sim_avr.h>

#include "line_resets.h"
#include "modem_lines.h"
#include "resets.h"
#include "start_up_hold.h"
#include "uart_bridge.h"
#include "unique_fd.h"

namespace brindel::chipsim {

class AutoReset : public LineResets {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Watches the slave's node, and serves the modem lines if given (may be
  // null); empty, with the reason in error, if it cannot.
  static std::unique_ptr<AutoReset> Watch(const std::string& slavePath, std::unique_ptr<ModemLines> modemLines,
                                          avr_t* avr, Resets& resets, UartBridge& bridge, std::string* error);
  AutoReset(Key, UniqueFd inotifyFd, UniqueFd epollFd, std::unique_ptr<ModemLines> modemLines, avr_t* avr,
            Resets& resets, UartBridge& bridge);
  AutoReset(const AutoReset&) = delete;
  AutoReset& operator=(const AutoReset&) = delete;

  // Readable when the line was opened or a modem-line call waits.
  [[nodiscard]] int Fd() const { return epollFd_.Get(); }
  // Serves the opens and modem-line calls since the last look; if one of
  // them reset the chip, holds it through its start-up time (on the wall
  // clock, and the chip's clock moves on by as much). True if it did.
  bool ServiceOpens() override;
  // The watchdog has reset the chip: holds it through its start-up time,
  // which an open or DTR meanwhile begins anew.
  void HoldAfterWatchdog() override;

 private:
  bool Opened();    // reads every pending notice
  bool ResetDue();  // the opens and calls that wait: true if one resets the chip
  void ResetAndHold();
  void Hold();

  UniqueFd inotifyFd_;
  UniqueFd epollFd_;
  std::unique_ptr<ModemLines> modemLines_;
  avr_t* avr_;
  Resets& resets_;
  UartBridge& bridge_;
};

}  // namespace brindel::chipsim
