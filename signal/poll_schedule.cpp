#include "poll_schedule.h"

namespace brindel {

std::chrono::milliseconds PollSchedule::Start(Clock::time_point now) {
  due_ = now + period_;
  return period_;
}

std::chrono::milliseconds PollSchedule::Next(Clock::time_point now) {
  due_ += period_;
  if (due_ <= now) due_ = now + period_;
  return WaitFrom(now);
}

std::chrono::milliseconds PollSchedule::WaitFrom(Clock::time_point now) const {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due_ - now);
  return wait < std::chrono::milliseconds(1) ? std::chrono::milliseconds(1) : wait;
}

}  // namespace brindel
