/*
 * Turns a recording into the text and exit status of a check. CheckRecordingFile opens the path
 * and hands the stream to CheckRecording, which parses all of it before any rule runs. A parse
 * error therefore gives only an error text, with no findings from the rows before it. Otherwise
 * the polls go through a SignalChecker in file order, and its findings are sorted, printed and
 * counted.
 */
#include "check_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "recording_csv.h"
#include "signal_checker.h"

namespace brindel::checker {
namespace {

std::string Count(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

CheckOutcome CheckRecording(std::istream& in, std::string_view name, const Profile& profile, double timeScale) {
  CheckOutcome outcome;
  const ReadRecordingResult recording = ReadRecording(in);
  if (recording.error) {
    outcome.error = "brindel: " + std::string(name) + ": line " + std::to_string(recording.error->line) + ": " +
                    recording.error->what + "\n";
    outcome.status = kCheckUnreadable;
    return outcome;
  }
  SignalChecker checker(CheckerSettings{profile.thresholds, timeScale});
  for (const RecordedPoll& poll : recording.polls) checker.Poll(poll.elapsedMs, poll.byte, poll.speed);
  checker.Finish();
  std::vector<Finding> findings = checker.Take();
  // Findings at the same time follow the order of RuleId, so C1 comes before L2; equal time and
  // rule keep the order the checker gave.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.rule < b.rule;
                   });
  for (const Finding& finding : findings)
    outcome.output += std::string(finding.severity == Severity::Fault ? "fault: " : "warning: ") + finding.sentence + "\n";
  // Measured from the first row, not from zero: rows from 500 to 12900 ms span 12400.
  const Millis span = recording.polls.empty() ? 0 : recording.polls.back().elapsedMs - recording.polls.front().elapsedMs;
  outcome.output += std::string(name) + ": " + Count(checker.FaultCount(), "fault") + ", " +
                    Count(checker.WarningCount(), "warning") + " in " + Count(recording.polls.size(), "poll") +
                    " over " + Seconds(span) + " (profile " + std::string(profile.name) + ")\n";
  // Warnings alone still pass.
  outcome.status = checker.FaultCount() > 0 ? kCheckFaults : kCheckPassed;
  return outcome;
}

CheckOutcome CheckRecordingFile(const std::string& path, const Profile& profile, double timeScale) {
  // With an error code is_directory does not throw; a missing path counts as no folder and then
  // fails to open.
  std::error_code ignored;
  const bool folder = std::filesystem::is_directory(path, ignored);
  std::ifstream in;
  if (!folder) in.open(path, std::ios::binary);
  if (folder || !in.is_open()) {
    CheckOutcome outcome;
    outcome.error = "brindel: " + path + ": cannot be read (" + (folder ? "a folder" : std::strerror(errno)) + ")\n";
    outcome.status = kCheckUnreadable;
    return outcome;
  }
  return CheckRecording(in, path, profile, timeScale);
}

}  // namespace brindel::checker
