// The simulated ATmega328P inside this program, on a thread of its own
// (brindel.exe --simulate on Windows, where no pseudo-terminal can carry a
// helper process's line): the same chip as brindel-board-sim's, with the
// same strict USART, line pace, watchdog and flash (uart_bridge.h,
// real_time.h), behind a line in the program (comm_device.h's
// InProcessLine) that the window polls as it polls a COM port.
//
// The board it plays was programmed without a bootloader and has no
// auto-reset: the image lies at address 0, the chip starts when its line is
// first opened and runs on through STOP and RUN; what it sends while no one
// holds the line is lost, as on a wire.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "chip.h"
#include "serial_comm.h"

namespace brindel::chipsim {

class InProcessChip {
  struct Key {
    explicit Key() = default;
  };

 public:
  // A chip with the image at address 0; empty, with the reason in *error,
  // when it does not fit.
  static std::unique_ptr<InProcessChip> Load(std::span<const std::uint8_t> image, std::string* error);
  ~InProcessChip();  // stops the chip; an open line then reads as hung up
  InProcessChip(const InProcessChip&) = delete;
  InProcessChip& operator=(const InProcessChip&) = delete;

  // Opens the chip's line: one open at a time, a second fails as in use.
  [[nodiscard]] LineSource Line() const;

  // The LED port's pins, led_pins.h's bits.
  [[nodiscard]] std::uint8_t Leds() const;
  [[nodiscard]] std::uint64_t BytesSent() const;
  // When the chip last sent a byte; before the first, when it was loaded.
  [[nodiscard]] std::chrono::steady_clock::time_point LastSent() const;
  // Once the firmware has crashed or stopped: "the firmware crashed".
  [[nodiscard]] std::optional<std::string> Ended() const;

  struct Shared;  // the chip's thread and the line meet there
  InProcessChip(Key /*only Load*/, AvrPtr avr, std::shared_ptr<Shared> shared);

 private:
  void Run();

  AvrPtr avr_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace brindel::chipsim
