#include "session_timeline.h"

#include <algorithm>

#include "target_polling.h"

namespace brindel::timeline {

void SessionTimeline::Extend(std::deque<PhaseRun>& runs, Millis timeMs, int value) {
  if (runsOpen_ && !runs.empty() && runs.back().value == value) {
    runs.back().endMs = timeMs + kTickPeriodMs;
    return;
  }
  if (runsOpen_ && !runs.empty()) runs.back().endMs = timeMs;  // it lasted until this poll
  runs.push_back({timeMs, timeMs + kTickPeriodMs, value});
}

void SessionTimeline::Poll(Millis timeMs, std::optional<std::uint8_t> byte) {
  timeMs = std::max(timeMs, liveEndMs_ - kTickPeriodMs);
  if (lamp_.empty() && statuses_.empty()) oldestMs_ = timeMs;
  const auto state = byte ? DecodeState(static_cast<signed char>(*byte)) : std::nullopt;
  if (state) {
    shown_ = *state;
    quietOpen_ = false;
  } else if (quietOpen_ && !quiet_.empty()) {
    quiet_.back().endMs = timeMs + kTickPeriodMs;
    ++quiet_.back().polls;
    quiet_.back().bytes = quiet_.back().bytes || byte.has_value();
  } else {
    quiet_.push_back({timeMs, timeMs + kTickPeriodMs, 1, byte.has_value()});
    quietOpen_ = true;
  }
  Extend(lamp_, timeMs, static_cast<int>(shown_.lamp));
  Extend(pedestrian_, timeMs, static_cast<int>(shown_.pedestrian));
  runsOpen_ = true;
  liveEndMs_ = timeMs + kTickPeriodMs;
  Prune();
}

void SessionTimeline::Stop(Millis timeMs) {
  runsOpen_ = false;
  quietOpen_ = false;
  liveEndMs_ = std::max(liveEndMs_, timeMs);
}

void SessionTimeline::Status(Millis timeMs, std::string_view text) {
  if (!statuses_.empty() && statuses_.back().text == text) return;
  if (lamp_.empty() && statuses_.empty()) oldestMs_ = timeMs;
  statuses_.push_back({timeMs, std::string(text)});
  liveEndMs_ = std::max(liveEndMs_, timeMs);
}

void SessionTimeline::AddFinding(Millis timeMs, checker::Finding finding) {
  const Millis duration = finding.durationMs;
  findings_.push_back({timeMs, duration, std::move(finding)});
}

void SessionTimeline::ClearFindingsFrom(Millis timeMs) {
  std::erase_if(findings_, [timeMs](const FindingMark& mark) { return mark.timeMs >= timeMs; });
}

void SessionTimeline::Prune() {
  const Millis cut = liveEndMs_ - historyMs_;
  if (cut <= oldestMs_) return;
  oldestMs_ = cut;
  auto dropEnded = [cut](auto& items) {
    while (!items.empty() && items.front().endMs <= cut) items.pop_front();
  };
  dropEnded(lamp_);
  dropEnded(pedestrian_);
  dropEnded(quiet_);
  // The status in force at the cut stays: the window must know it.
  while (statuses_.size() > 1 && statuses_[1].timeMs <= cut) statuses_.pop_front();
  while (!findings_.empty() && findings_.front().timeMs + findings_.front().durationMs < cut) findings_.pop_front();
}

}  // namespace brindel::timeline
