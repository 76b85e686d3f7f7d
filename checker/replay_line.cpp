/*
 * Plays recorded polls back by the clock. The source that ReplayLineSource returns shares one
 * read-only copy of the rows among its lines, while each line has its own start time and position.
 */
#include "replay_line.h"

#include "target_polling.h"

namespace brindel::checker {

ReplayLine::ReplayLine(std::shared_ptr<const std::vector<RecordedPoll>> polls, double speed, Clock clock)
    : polls_(std::move(polls)), speed_(speed), clock_(std::move(clock)), start_(clock_()) {}

platform::ReadResult ReplayLine::Read(std::span<std::uint8_t> buffer) {
  const auto& polls = *polls_;
  const double sinceOpenMs = std::chrono::duration<double, std::milli>(clock_() - start_).count();
  // Half a tick of slack: a tick that comes a little early still takes its row.
  const double dueMs = sinceOpenMs * speed_ + kTickPeriodMs / 2.0;
  // Searching on from next_ relies on elapsedMs never going back.
  std::size_t due = next_;
  while (due < polls.size() && static_cast<double>(polls[due].elapsedMs) <= dueMs) ++due;
  // An empty buffer leaves next_ alone, so the row is not lost.
  if (due == next_ || buffer.empty()) return {};
  next_ = due;
  // Only the newest due row is delivered.
  const auto& row = polls[due - 1];
  if (!row.byte) return {};
  buffer[0] = *row.byte;
  return {.count = 1};
}

LineSource ReplayLineSource(std::vector<RecordedPoll> polls, double speed, ReplayLine::Clock clock) {
  auto shared = std::make_shared<const std::vector<RecordedPoll>>(std::move(polls));
  return [shared, speed, clock = std::move(clock)](platform::OpenFailure* /*failure*/) {
    return platform::CommHandle::Attach(std::make_unique<ReplayLine>(shared, speed, clock));
  };
}

}  // namespace brindel::checker
