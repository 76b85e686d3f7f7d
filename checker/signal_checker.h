// Watches the stream of polls (the byte each brought, if any) and reports
// what a controller does wrong. Fed one poll at a time, so the same object
// serves a live window and a recording read back; findings come out as soon
// as what they describe has ended.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "finding.h"
#include "state_codes.h"

namespace brindel::checker {

struct CheckerSettings {
  Thresholds thresholds;
  // A board that runs a real cycle this many times faster: its durations are
  // multiplied by it before the minimum durations are compared.
  double timeScale = 1.0;
};

class SignalChecker {
 public:
  explicit SignalChecker(CheckerSettings settings);

  // One poll at timeMs (from RUN, never earlier than the last); byte is what
  // it read, nothing when it read nothing; speed the value sent back, when
  // known.
  void Poll(Millis timeMs, std::optional<std::uint8_t> byte, std::optional<int> speed = std::nullopt);
  // The recording ended: its last poll shows its code for one more tick.
  void Finish();

  // Findings not taken yet, in the order they were found.
  std::vector<Finding> Take();
  [[nodiscard]] std::size_t FaultCount() const { return faults_; }
  [[nodiscard]] std::size_t WarningCount() const { return warnings_; }

 private:
  void Report(RuleId rule, Millis timeMs, Millis durationMs, const std::string& what);
  void ChangeTo(Millis timeMs, std::optional<SignalState> next);
  void CloseLampRun(Millis timeMs, Lamp next);
  void CheckMinimum(RuleId rule, Millis startMs, Millis durationMs, Millis minimumMs, std::string_view what);
  void NoteSilence(Millis timeMs, bool byteCame);
  void NoteByte(Millis timeMs, std::uint8_t byte);
  void CloseNonCodes();
  void CheckSpeeds();

  CheckerSettings settings_;
  std::vector<Finding> pending_;
  std::size_t faults_ = 0;
  std::size_t warnings_ = 0;
  bool finished_ = false;
  bool seenPoll_ = false;
  bool codeSeen_ = false;  // a state code has come: later runs have a known start
  Millis lastPollMs_ = 0;

  // The phase shown (the last valid code) and the runs it belongs to.
  std::optional<SignalState> shown_;
  Millis phaseStartMs_ = 0;
  bool firstPhase_ = true;     // from RUN, or begun by the first code: its start is unknown
  Millis lampStartMs_ = 0;
  bool firstLampRun_ = true;
  std::optional<Lamp> lastLitLamp_;
  bool cycleStarted_ = false;  // a lamp has been lit
  Millis walkStartMs_ = 0;
  bool firstWalk_ = true;
  std::optional<Millis> walkEndMs_;  // the last walk in this red run ended then

  // The line.
  Millis lastByteMs_ = 0;
  std::optional<Millis> previousByteMs_;
  bool silenceReported_ = false;
  bool inFastRun_ = false;
  std::optional<Millis> nonCodeStartMs_;
  Millis nonCodeEndMs_ = 0;
  std::uint8_t nonCodeFirst_ = 0;
  int nonCodeCount_ = 0;

  // Phase durations by the speed value that held through each one.
  std::optional<int> speed_;
  std::optional<int> phaseSpeed_;
  std::map<int, std::vector<Millis>> durationsBySpeed_;
};

}  // namespace brindel::checker
