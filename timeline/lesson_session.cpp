#include "lesson_session.h"

#include <algorithm>
#include <chrono>

#include "recording_csv.h"

namespace brindel::timeline {
namespace {

std::uint8_t StatusIndex(const std::string& status) {
  const auto it = std::find(kStatusTexts.begin(), kStatusTexts.end(), status);
  return static_cast<std::uint8_t>(it == kStatusTexts.end() ? 0 : it - kStatusTexts.begin());
}

}  // namespace

LessonClocks SystemClocks() {
  using namespace std::chrono;
  return {[] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(); },
          [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); }};
}

LessonSession::LessonSession(LessonClocks clocks, checker::CheckerSettings settings)
    : clocks_(std::move(clocks)), settings_(settings), checker_(settings), originMs_(clocks_.steadyMs()) {}

void LessonSession::Notify() {
  if (changed_) changed_();
}

void LessonSession::TakeFindings() {
  for (checker::Finding& finding : checker_.Take()) {
    const Millis at = runMs_ + finding.timeMs;
    timeline_.AddFinding(at, std::move(finding));
  }
}

void LessonSession::Ran(const std::string& status) {
  // The first RUN is the timeline's 0, so its times read as the findings' do.
  if (!ranOnce_) originMs_ = clocks_.steadyMs();
  ranOnce_ = true;
  const Millis now = NowMs();
  if (running_) {
    // RUN again while polling: the session so far is checked to its end.
    checker_.Finish();
    TakeFindings();
  }
  running_ = true;
  runMs_ = now;
  rows_.clear();
  checker_ = checker::SignalChecker(settings_);
  timeline_.Status(now, status);
  Notify();
}

void LessonSession::Polled(std::optional<std::uint8_t> byte, int speed, const std::string& status) {
  const Millis now = NowMs();
  const Millis elapsed = now - runMs_;
  timeline_.Poll(now, byte);
  timeline_.Status(now, status);
  rows_.push_back({elapsed, clocks_.wallMs(), byte, timeline_.Shown(), StatusIndex(status),
                   static_cast<std::uint8_t>(speed & 0xFF)});
  checker_.Poll(elapsed, byte, speed & 0xFF);
  TakeFindings();
  Notify();
}

void LessonSession::Stopped(const std::string& status) {
  const Millis now = NowMs();
  timeline_.Stop(now);
  timeline_.Status(now, status);
  if (running_) {
    checker_.Finish();
    TakeFindings();
  }
  running_ = false;
  Notify();
}

void LessonSession::SetSettings(const checker::CheckerSettings& settings) {
  settings_ = settings;
  timeline_.ClearFindingsFrom(runMs_);
  checker_ = checker::SignalChecker(settings_);
  for (const Row& row : rows_) checker_.Poll(row.elapsedMs, row.byte, row.speed);
  if (!running_ && !rows_.empty()) checker_.Finish();
  TakeFindings();
  Notify();
}

void LessonSession::WriteCsv(std::ostream& out) const {
  out << checker::kRecordingHeader << '\n';
  for (const Row& row : rows_)
    out << checker::RecordingLine(
        {row.elapsedMs, row.wallMs, row.byte, row.shown, kStatusTexts[row.status], row.speed});
}

}  // namespace brindel::timeline
