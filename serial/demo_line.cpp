#include "demo_line.h"

#include <algorithm>

namespace brindel {

void DemoLine::Write(std::span<const std::uint8_t> bytes, target::TimePoint now) {
  // Answers already due go out before the new byte is heard, as on a wire.
  const target::BoardStep step = board_.Advance(now);
  sent_.insert(sent_.end(), step.send.begin(), step.send.end());
  for (const std::uint8_t byte : bytes) board_.Receive(byte, now);
}

DemoLine::ReadOutcome DemoLine::Read(std::span<std::uint8_t> buffer, target::TimePoint now) {
  const target::BoardStep step = board_.Advance(now);
  sent_.insert(sent_.end(), step.send.begin(), step.send.end());
  ReadOutcome outcome;
  if (sent_.empty() && board_.WantsHangUp()) {
    outcome.hungUp = true;
    return outcome;
  }
  outcome.count = std::min(buffer.size(), sent_.size());
  std::copy_n(sent_.begin(), outcome.count, buffer.begin());
  sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(outcome.count));
  return outcome;
}

}  // namespace brindel
