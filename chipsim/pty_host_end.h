// The program's end of the chip's line as a pseudo-terminal's master
// (brindel-board-sim): the program's baud is what it set on the slave, which
// tcgetattr on the master reads.
#pragma once

#include "comm_device.h"
#include "host_end.h"

namespace brindel::chipsim {

// The program's baud as the pseudo-terminal holds it; 0 if none is set.
int LineBaud(int fd);

class PtyHostEnd : public HostEnd {
 public:
  explicit PtyHostEnd(platform::CommHandle master);  // made non-blocking
  [[nodiscard]] int Fd() const { return master_.Native(); }
  // Another descriptor a wait ends on when it is readable (the auto-reset's).
  void AlsoWaitOn(int fd) { resetsFd_ = fd; }

  std::size_t Take(std::span<std::uint8_t> buffer) override;
  [[nodiscard]] int Baud() const override { return LineBaud(Fd()); }
  bool Give(std::span<const std::uint8_t> bytes) override;
  Woken WaitUntil(std::chrono::steady_clock::time_point due) override;

 private:
  platform::CommHandle master_;
  int resetsFd_ = -1;
};

}  // namespace brindel::chipsim
