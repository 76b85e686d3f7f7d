// The program's end of the simulated chip's serial line, as the bridge
// (uart_bridge.h) sees it: a pseudo-terminal's master for brindel-board-sim
// (pty_host_end.h), a line inside the window's own process on Windows
// (in_process_chip.h). Nothing here waits except WaitUntil.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brindel::chipsim {

class HostEnd {
 public:
  virtual ~HostEnd() = default;
  // What the program has written and the chip has not yet taken, up to
  // buffer.size() bytes; 0 when nothing waits.
  virtual std::size_t Take(std::span<std::uint8_t> buffer) = 0;
  // The program's baud as it set its end; 0 if it set none.
  [[nodiscard]] virtual int Baud() const = 0;
  // Hands the bytes the program's UART read to the program. False when it
  // could not take them all because it does not read (they are dropped, as
  // on a wire); a line nobody holds open takes them and drops them silently.
  virtual bool Give(std::span<const std::uint8_t> bytes) = 0;

  // What ended a wait: bytes from the program, the other source of resets
  // (an Uno's auto-reset, when there is one), or neither (the time is up,
  // a stop was asked for, or a signal came).
  struct Woken {
    bool bytes = false;
    bool resetSource = false;
    bool failed = false;  // the wait itself failed: do not wait on it again
  };
  virtual Woken WaitUntil(std::chrono::steady_clock::time_point due) = 0;
};

}  // namespace brindel::chipsim
