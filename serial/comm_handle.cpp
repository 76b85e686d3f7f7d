// The parts of the comm layer that are the same on every platform: how a
// handle is owned and moved, and what it remembers of its time-outs.
#include <utility>

#include "comm_device.h"

namespace brindel::platform {

CommHandle::CommHandle() noexcept = default;

CommHandle::~CommHandle() { Release(); }

CommHandle::CommHandle(CommHandle&& other) noexcept
    : native_(std::exchange(other.native_, InvalidNative())),
      exclusive_(std::exchange(other.exclusive_, false)),
      timeouts_(other.timeouts_),
      saved_(std::move(other.saved_)) {}

CommHandle& CommHandle::operator=(CommHandle&& other) noexcept {
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, InvalidNative());
    exclusive_ = std::exchange(other.exclusive_, false);
    timeouts_ = other.timeouts_;
    saved_ = std::move(other.saved_);
  }
  return *this;
}

CommHandle CommHandle::Adopt(NativeHandle native, bool exclusive) noexcept {
  CommHandle handle;
  handle.native_ = native;
  handle.exclusive_ = exclusive;
  return handle;
}

bool GetCommTimeouts(const CommHandle& handle, CommTimeouts& timeouts) {
  if (!handle) return false;
  timeouts = handle.Timeouts();
  return true;
}

void CloseHandle(CommHandle& handle) noexcept { handle.Release(); }

}  // namespace brindel::platform
