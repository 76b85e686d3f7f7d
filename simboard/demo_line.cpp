#include "demo_line.h"

#include <algorithm>
#include <cerrno>

namespace brindel::simboard {

void DemoLine::AdvanceTo(TimePoint at) {
  boardTime_ = std::max(boardTime_, at);
  const BoardStep step = board_.Advance(boardTime_);
  sent_.insert(sent_.end(), step.send.begin(), step.send.end());
}

void DemoLine::Write(std::span<const std::uint8_t> bytes, TimePoint now) {
  // Answers already due go out before the new byte is heard, as on a wire.
  AdvanceTo(now);
  for (const std::uint8_t byte : bytes) board_.Receive(byte, boardTime_);
}

platform::ReadResult DemoLine::Read(std::span<std::uint8_t> buffer, TimePoint now) {
  AdvanceTo(now);
  // The board times its answers to land within this wait.
  for (int ms = 1; sent_.empty() && !board_.WantsHangUp() && !buffer.empty() && ms <= BRINDEL_POLL_READ_WAIT_MS; ++ms) {
    AdvanceTo(now + std::chrono::milliseconds(ms));
  }
  platform::ReadResult outcome;
  if (sent_.empty() && board_.WantsHangUp()) {
    outcome.hungUp = true;
    return outcome;
  }
  outcome.count = std::min(buffer.size(), sent_.size());
  std::copy_n(sent_.begin(), outcome.count, buffer.begin());
  sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(outcome.count));
  return outcome;
}

namespace {

// A demo line that marks the board as held while it lives.
class HeldDemoLine : public DemoLine {
 public:
  HeldDemoLine(DemoLine::Clock clock, std::shared_ptr<const bool> held)
      : DemoLine({}, clock(), clock), held_(std::move(held)) {}

 private:
  std::shared_ptr<const bool> held_;
};

}  // namespace

LineSource DemoLineSource(DemoLine::Clock clock) {
  auto holder = std::make_shared<std::weak_ptr<const bool>>();
  return [clock = std::move(clock), holder](platform::OpenFailure* failure) {
    if (!holder->expired()) {
      if (failure != nullptr) *failure = platform::OpenFailure{platform::OpenError::InUse, EBUSY};
      return platform::CommHandle{};
    }
    auto held = std::make_shared<const bool>(true);
    *holder = held;
    return platform::CommHandle::Attach(std::make_unique<HeldDemoLine>(clock, std::move(held)));
  };
}

}  // namespace brindel::simboard
