// What the timeline window and the recording know of polling: the window
// hands this to TargetPolling as its observer. It keeps the timeline, the
// session's rows from the latest RUN (for Save), and the checker's findings,
// and writes nothing until asked.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "session_timeline.h"
#include "signal_checker.h"
#include "target_polling.h"

namespace brindel::timeline {

struct LessonClocks {
  std::function<Millis()> steadyMs;       // a clock that never goes back
  std::function<std::int64_t()> wallMs;   // Unix time, for the recording's time column
};
// The machine's clocks.
LessonClocks SystemClocks();

class LessonSession : public PollObserver {
 public:
  explicit LessonSession(LessonClocks clocks = SystemClocks(), checker::CheckerSettings settings = {});

  // PollObserver
  void Ran(const std::string& status) override;
  void Polled(std::optional<std::uint8_t> byte, int speed, const std::string& status) override;
  void Stopped(const std::string& status) override;

  [[nodiscard]] const SessionTimeline& Timeline() const { return timeline_; }
  // The timeline's clock now: milliseconds since the first RUN.
  [[nodiscard]] Millis NowMs() const { return clocks_.steadyMs() - originMs_; }
  [[nodiscard]] const checker::CheckerSettings& Settings() const { return settings_; }
  // Checks the session since RUN again with these (thresholds changed in the window).
  void SetSettings(const checker::CheckerSettings& settings);
  // Called after each change (a poll, a status, new findings): the window repaints.
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  // The session since the latest RUN as CSV (checker/README.md).
  void WriteCsv(std::ostream& out) const;
  [[nodiscard]] std::size_t RowCount() const { return rows_.size(); }

 private:
  struct Row {
    Millis elapsedMs;
    std::int64_t wallMs;
    std::optional<std::uint8_t> byte;
    SignalState shown;
    std::uint8_t status;  // index into kStatusTexts
    std::uint8_t speed;
  };
  void TakeFindings();
  void Notify();

  LessonClocks clocks_;
  checker::CheckerSettings settings_;
  SessionTimeline timeline_;
  checker::SignalChecker checker_;
  std::vector<Row> rows_;
  bool running_ = false;
  bool ranOnce_ = false;
  Millis originMs_;   // the steady clock at the first RUN: the timeline's 0
  Millis runMs_ = 0;  // the timeline's clock at RUN
  std::function<void()> changed_;
};

}  // namespace brindel::timeline
