// The real clock and the real line: what the programmer uses outside tests.
#include <thread>

#include "board_programmer.h"

namespace brindel::programmer {
namespace {

class SteadyClock : public ProgrammerClock {
 public:
  std::chrono::milliseconds Now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void Pause(std::chrono::milliseconds span) override {
    if (span.count() > 0) std::this_thread::sleep_for(span);
  }
};

}  // namespace

std::shared_ptr<ProgrammerClock> SystemClock() { return std::make_shared<SteadyClock>(); }

platform::CommHandle OpenBootloaderLine(const std::string& devicePath, std::uint32_t baud,
                                        platform::OpenFailure* failure) {
  platform::CommHandle handle = platform::OpenDevice(devicePath, failure);
  if (!handle) return handle;
  // Time-outs before anything else touches the line: a Windows port keeps
  // whatever the last program (or the driver) left, and all zero means a
  // write that waits for ever on a line that takes nothing. Reads take what
  // is there; a write gets the platform's short cap (see WriteFile).
  platform::CommTimeouts timeouts;
  timeouts.ReadIntervalTimeout = -1;
  if (!platform::SetCommTimeouts(handle, timeouts)) {
    if (failure != nullptr) *failure = platform::OpenFailure{platform::OpenError::NotSerial, 0, devicePath};
    return platform::CommHandle{};
  }
  platform::LineSettings line;
  platform::GetCommState(handle, line);
  line.BaudRate = baud;
  line.ByteSize = 8;
  line.parity = platform::Parity::None;
  line.stopBits = platform::StopBits::One;
  line.fOutxCtsFlow = false;
  line.fOutxDsrFlow = false;
  line.fOutX = false;
  line.fInX = false;
  // Raised, as the open raises them on a real Uno: the reset pulse that
  // follows drops and raises them again.
  line.fDtrEnable = true;
  line.fRtsEnable = true;
  if (!platform::SetCommState(handle, line)) {
    if (failure != nullptr) *failure = platform::OpenFailure{platform::OpenError::NotSerial, 0, devicePath};
    return platform::CommHandle{};
  }
  platform::PurgeInput(handle);
  return handle;
}

}  // namespace brindel::programmer
