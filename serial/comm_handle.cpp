// The parts of the comm layer that are the same on every platform: how a
// handle is owned and moved, what it remembers of its time-outs, and the
// in-process line's side of each operation.
#include <utility>

#include "comm_device.h"
#include "comm_device_os.h"

namespace brindel::platform {

CommHandle::CommHandle() noexcept = default;

CommHandle::~CommHandle() { Release(); }

CommHandle::CommHandle(CommHandle&& other) noexcept
    : line_(std::move(other.line_)),
      native_(std::exchange(other.native_, InvalidNative())),
      exclusive_(std::exchange(other.exclusive_, false)),
      timeouts_(other.timeouts_),
      saved_(std::move(other.saved_)) {}

CommHandle& CommHandle::operator=(CommHandle&& other) noexcept {
  if (this != &other) {
    Release();
    line_ = std::move(other.line_);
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

CommHandle CommHandle::Attach(std::unique_ptr<InProcessLine> line) noexcept {
  CommHandle handle;
  handle.line_ = std::move(line);
  return handle;
}

bool CommHandle::IsOpen() const noexcept { return line_ != nullptr || DeviceIsOpen(); }

void CommHandle::Release() noexcept {
  line_.reset();
  ReleaseDevice();
}

bool GetCommState(const CommHandle& handle, LineSettings& settings) {
  if (handle.Line() != nullptr) return true;
  return device::GetState(handle, settings);
}

bool SetCommState(const CommHandle& handle, const LineSettings& settings) {
  if (InProcessLine* line = handle.Line()) {
    line->Configure(settings);
    return true;
  }
  return device::SetState(handle, settings);
}

bool SetCommTimeouts(CommHandle& handle, const CommTimeouts& timeouts) {
  if (!handle) return false;
  handle.timeouts_ = timeouts;
  return handle.Line() != nullptr || device::SetTimeouts(handle, timeouts);
}

ReadResult ReadFile(const CommHandle& handle, std::span<std::uint8_t> buffer) {
  if (InProcessLine* line = handle.Line()) return line->Read(buffer);
  return device::Read(handle, buffer);
}

bool WriteFile(const CommHandle& handle, std::span<const std::uint8_t> bytes) {
  if (InProcessLine* line = handle.Line()) {
    line->Write(bytes);
    return true;
  }
  return device::Write(handle, bytes);
}

// Nothing waits unasked on an in-process line: its board sends only answers.
bool PurgeInput(const CommHandle& handle) { return handle.Line() != nullptr || device::Purge(handle); }

bool SetModemLines(const CommHandle& handle, bool dtr, bool rts) {
  if (InProcessLine* line = handle.Line()) return line->SetModemLines(dtr, rts);
  return device::SetModemLines(handle, dtr, rts);
}

bool GetCommTimeouts(const CommHandle& handle, CommTimeouts& timeouts) {
  if (!handle) return false;
  timeouts = handle.Timeouts();
  return true;
}

void CloseHandle(CommHandle& handle) noexcept { handle.Release(); }

}  // namespace brindel::platform
