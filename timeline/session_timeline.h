// What the timeline window draws, kept for the last 15 minutes of polling:
// the vehicle lamp's and the pedestrian signal's phases with their times,
// the polls that brought no code, the status changes and the findings.
// Times are on the window's own clock (milliseconds, never going back), so
// one timeline runs on across STOP and RUN.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "finding.h"
#include "state_codes.h"

namespace brindel::timeline {

using checker::Millis;

inline constexpr Millis kHistoryMs = 15 * 60 * 1000;

enum class Row { Lamp, Pedestrian };

// One phase of one row: Lamp or Pedestrian, as its int value.
struct PhaseRun {
  Millis startMs;
  Millis endMs;  // the poll after its last, or one tick after its last poll
  int value;
};

// Polls in a row that brought no state code (nothing, or another byte).
struct QuietPolls {
  Millis startMs;
  Millis endMs;
  int polls;
  bool bytes;  // some brought a byte that is no code
};

struct StatusMark {
  Millis timeMs;
  std::string text;
};

struct FindingMark {
  Millis timeMs;  // on the window's clock
  Millis durationMs;
  checker::Finding finding;  // its own time is from RUN
};

class SessionTimeline {
 public:
  explicit SessionTimeline(Millis historyMs = kHistoryMs) : historyMs_(historyMs) {}

  void Poll(Millis timeMs, std::optional<std::uint8_t> byte);
  // STOP: the phases end with the last poll; the next poll begins new ones.
  void Stop(Millis timeMs);
  // Kept only when the text changes.
  void Status(Millis timeMs, std::string_view text);
  void AddFinding(Millis timeMs, checker::Finding finding);
  // Findings are worked out again (thresholds changed): these go.
  void ClearFindingsFrom(Millis timeMs);

  [[nodiscard]] const std::deque<PhaseRun>& Runs(Row row) const { return row == Row::Lamp ? lamp_ : pedestrian_; }
  [[nodiscard]] const std::deque<QuietPolls>& Quiet() const { return quiet_; }
  [[nodiscard]] const std::deque<StatusMark>& Statuses() const { return statuses_; }
  [[nodiscard]] const std::deque<FindingMark>& Findings() const { return findings_; }
  // The oldest time kept and the live end (one tick after the last poll).
  [[nodiscard]] Millis OldestMs() const { return oldestMs_; }
  [[nodiscard]] Millis LiveEndMs() const { return liveEndMs_; }
  // What the window shows now.
  [[nodiscard]] SignalState Shown() const { return shown_; }

 private:
  void Extend(std::deque<PhaseRun>& runs, Millis timeMs, int value);
  void Prune();

  Millis historyMs_;
  std::deque<PhaseRun> lamp_;
  std::deque<PhaseRun> pedestrian_;
  std::deque<QuietPolls> quiet_;
  std::deque<StatusMark> statuses_;
  std::deque<FindingMark> findings_;
  SignalState shown_{Lamp::Dark, Pedestrian::Dark};  // as the window starts
  bool runsOpen_ = false;
  bool quietOpen_ = false;
  Millis oldestMs_ = 0;
  Millis liveEndMs_ = 0;
};

}  // namespace brindel::timeline
