/*
 * Turns a stream of polls into findings by timing runs that overlap: the phase (one pair of lamp
 * and pedestrian signal), the vehicle lamp run, the walk, silences and stretches of bytes that are
 * no code. Poll hands the time to NoteSilence and a byte to NoteByte, which calls ChangeTo when
 * the decoded state differs from the one shown. ChangeTo judges the old phase and walk and,
 * through CloseLampRun, the old lamp run. Durations are judged as a run closes, so Finish has to
 * be called for what is still open. Findings gather in pending_ until Take.
 */
#include "signal_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "target_polling.h"

namespace brindel::checker {
namespace {

constexpr Millis kTickMs = kTickPeriodMs;

std::string LampWord(Lamp lamp) {
  switch (lamp) {
    case Lamp::Dark: return "dark";
    case Lamp::Green: return "green";
    case Lamp::Amber: return "amber";
    case Lamp::Red: return "red";
  }
  return "?";
}

// Too few phases at one speed say nothing about how the board follows it.
constexpr std::size_t kPhasesPerSpeed = 3;
// Speeds this far apart must give phases that differ by more than a poll.
constexpr int kSpeedSpan = 25;

Millis Median(std::vector<Millis> values) {
  // Reorders its own copy, so the caller's durations keep their order. An even count gives the
  // upper middle value (index 2 of 4), and the list must not be empty, which CheckSpeeds ensures
  // with kPhasesPerSpeed.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

}  // namespace

std::string Seconds(Millis ms) {
  // Rounds to the nearest tenth, halves up: 2449 ms gives "2.4 s" and 2450 ms gives "2.5 s".
  const Millis tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::optional<RuleId> RuleByCode(std::string_view code) {
  for (const Rule& rule : kRules) {
    // Equal sizes come first because std::equal reads as many characters from rule.code as code
    // has. Letters are folded to capitals on the caller's side alone, so a table code with a small
    // letter would never match.
    if (rule.code.size() != code.size()) continue;
    if (std::equal(code.begin(), code.end(), rule.code.begin(),
                   [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b; }))
      return rule.id;
  }
  return std::nullopt;
}

std::optional<Profile> ProfileByName(std::string_view name) {
  for (const Profile& profile : kProfiles)
    if (profile.name == name) return profile;
  return std::nullopt;
}

SignalChecker::SignalChecker(CheckerSettings settings) : settings_(settings) {
  // Written as a negated comparison so that NaN is caught along with zero and negative scales;
  // infinity needs the second test.
  if (!(settings_.timeScale > 0.0) || !std::isfinite(settings_.timeScale)) settings_.timeScale = 1.0;
}

void SignalChecker::Report(RuleId rule, Millis timeMs, Millis durationMs, const std::string& what) {
  const Rule& row = RuleOf(rule);
  (row.severity == Severity::Fault ? faults_ : warnings_)++;
  pending_.push_back(Finding{rule, row.severity, timeMs, durationMs,
                             Seconds(timeMs) + ": " + what + " (rule " + std::string(row.code) + ")"});
}

// Leaves pending_ empty, while the fault and warning counts keep running over the whole recording.
std::vector<Finding> SignalChecker::Take() { return std::exchange(pending_, {}); }

void SignalChecker::CheckMinimum(RuleId rule, Millis startMs, Millis durationMs, Millis minimumMs,
                                 std::string_view what) {
  // A minimum of zero or less switches its check off.
  if (minimumMs <= 0) return;
  // With a time scale of 10, a measured 250 ms counts as 2500 ms; against a minimum of 3000 ms it
  // is reported as "0.3 s (2.5 s at time scale 10)".
  const double scaled = static_cast<double>(durationMs) * settings_.timeScale;
  if (scaled >= static_cast<double>(minimumMs)) return;
  std::string measured = Seconds(durationMs);
  if (settings_.timeScale != 1.0) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", settings_.timeScale);
    measured += " (" + Seconds(static_cast<Millis>(scaled)) + " at time scale " + scale + ")";
  }
  // '%' in what stands for the duration.
  const std::size_t mark = what.find('%');
  // Every phrase passed in must hold a '%': without one, mark + 1 wraps round to 0 and the phrase
  // would stand both before and after the duration.
  const std::string text = std::string(what.substr(0, mark)) + measured + std::string(what.substr(mark + 1));
  Report(rule, startMs, durationMs, text + ", under the " + Seconds(minimumMs) + " minimum");
}

// Runs while shown_ still holds the old state, since ChangeTo replaces it afterwards. An empty
// shown_ counts as dark.
void SignalChecker::CloseLampRun(Millis timeMs, Lamp next) {
  const Thresholds& limits = settings_.thresholds;
  const Lamp lamp = shown_ ? shown_->lamp : Lamp::Dark;
  const Millis duration = timeMs - lampStartMs_;
  const bool ending = finished_;
  // Dark runs are judged even when the recording cuts them short, because they have already lasted
  // at least this long.
  if (lamp == Lamp::Dark) {
    if (cycleStarted_) {
      if (duration >= limits.darkMs)
        Report(RuleId::DarkWhileCycling, lampStartMs_, duration,
               "no vehicle lamp lit for " + Seconds(duration) + " while the cycle runs");
    } else if (duration > limits.startAllowanceMs) {
      Report(RuleId::DarkAtStart, lampStartMs_, duration,
             "no vehicle lamp lit for the first " + Seconds(duration) + ", more than the " +
                 Seconds(limits.startAllowanceMs) + " allowed to start");
    }
  }
  // A run cut short by the end of the recording, or whose start came before
  // it, says nothing about its minimum.
  const bool whole = !ending && !firstLampRun_;
  if (whole && lamp == Lamp::Amber) CheckMinimum(RuleId::ShortAmber, lampStartMs_, duration, limits.amberMs, "amber for %");
  if (whole && lamp == Lamp::Green) CheckMinimum(RuleId::ShortGreen, lampStartMs_, duration, limits.greenMs, "green for %");
  if (!ending && lamp == Lamp::Red) {
    const bool walking = shown_ && shown_->pedestrian == Pedestrian::Walk;
    if (walking || walkEndMs_) {
      // A walk still showing when red ends leaves no clearance at all. Otherwise a walk that ended
      // at 12000 ms and a lamp change at 13500 ms give 1500 ms.
      const Millis clearance = walking ? 0 : timeMs - *walkEndMs_;
      CheckMinimum(RuleId::RedAfterWalk, timeMs, clearance, limits.redAfterWalkMs,
                   "the vehicle lamp turned " + LampWord(next) + " % after the walk ended");
    }
  }
  if (ending) return;

  if (next != Lamp::Dark) {
    // lastLitLamp_ is left alone by dark runs, so green, dark, red is still reported as green
    // straight to red.
    if (lastLitLamp_ == Lamp::Green && next == Lamp::Red)
      Report(RuleId::GreenToRed, timeMs, 0, "green went straight to red, without amber");
    if (lastLitLamp_ == Lamp::Amber && next == Lamp::Green)
      Report(RuleId::AmberToGreen, timeMs, 0, "amber was followed by green; after amber comes red");
    lastLitLamp_ = next;
    cycleStarted_ = true;
  }
  lampStartMs_ = timeMs;
  // NoteByte sets codeSeen_ after ChangeTo returns, so a run begun by the very first code is still
  // marked as having an unknown start.
  firstLampRun_ = !codeSeen_;
  walkEndMs_.reset();
}

// The order matters: the old phase and walk are judged first, then the lamp run is closed, then a
// new walk is measured against the new lamp run, and the shown state moves on last. An empty next
// means the recording has ended.
void SignalChecker::ChangeTo(Millis timeMs, std::optional<SignalState> next) {
  const Thresholds& limits = settings_.thresholds;
  const Millis duration = timeMs - phaseStartMs_;
  if (shown_) {
    // Each phase is timed by itself, so green with walk followed by amber with walk gives two
    // durations, not their sum.
    const bool conflict = shown_->pedestrian == Pedestrian::Walk &&
                          (shown_->lamp == Lamp::Green || shown_->lamp == Lamp::Amber);
    if (conflict && duration >= limits.conflictMs)
      Report(RuleId::Conflict, phaseStartMs_, duration,
             "vehicles " + LampWord(shown_->lamp) + " while pedestrians see walk, for " + Seconds(duration));
    // Takes a phase into the speed statistics when its start is known, another code ended it and
    // one known speed held throughout.
    if (!firstPhase_ && next && phaseSpeed_) durationsBySpeed_[*phaseSpeed_].push_back(duration);
  }

  const bool walking = shown_ && shown_->pedestrian == Pedestrian::Walk;
  const bool willWalk = next && next->pedestrian == Pedestrian::Walk;
  if (walking && !willWalk) {
    if (!firstWalk_ && next) CheckMinimum(RuleId::ShortWalk, walkStartMs_, timeMs - walkStartMs_, limits.walkMs, "walk for %");
    // Set before CloseLampRun, which clears it: a walk that ends together with its lamp run must
    // not count towards the next one.
    walkEndMs_ = timeMs;
  }
  const Lamp lamp = shown_ ? shown_->lamp : Lamp::Dark;
  const Lamp nextLamp = next ? next->lamp : Lamp::Dark;
  // The end of the recording closes a dark run too, though the lamp then compares as unchanged.
  if (!next || nextLamp != lamp) CloseLampRun(timeMs, nextLamp);
  if (!walking && willWalk) {
    walkStartMs_ = timeMs;
    firstWalk_ = !codeSeen_;
    // lampStartMs_ already belongs to the new run here, so red and walk beginning in the same poll
    // give a gap of 0. Red at 8000 ms and walk at 9500 ms give 1500 ms.
    if (nextLamp == Lamp::Red && !firstLampRun_)
      CheckMinimum(RuleId::RedBeforeWalk, timeMs, timeMs - lampStartMs_, limits.redBeforeWalkMs,
                   "walk began % after the vehicles' red");
  }

  shown_ = next;
  phaseStartMs_ = timeMs;
  firstPhase_ = !codeSeen_;
  phaseSpeed_ = speed_;
}

void SignalChecker::NoteSilence(Millis timeMs, bool byteCame) {
  const Millis quiet = timeMs - lastByteMs_;
  if (!byteCame) {
    // The poll that made Brindel say "Target NOT responding!".
    if (quiet >= settings_.thresholds.silenceMs) silenceReported_ = true;
    return;
  }
  // A byte that comes exactly at the limit is in time unless an empty poll had already reached it.
  // The finding waits for this byte, when the full length is known.
  if (silenceReported_ || quiet > settings_.thresholds.silenceMs)
    Report(RuleId::Silence, lastByteMs_, quiet,
           "no byte from the board for " + Seconds(quiet) + "; Brindel says \"Target NOT responding!\" after " +
               Seconds(settings_.thresholds.silenceMs));
  silenceReported_ = false;
  lastByteMs_ = timeMs;
}

void SignalChecker::CloseNonCodes() {
  if (!nonCodeStartMs_) return;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", nonCodeFirst_);
  std::string text = nonCodeCount_ == 1
                         ? "byte " + std::string(hex) + " is no state code ('A' to 'L')"
                         : std::to_string(nonCodeCount_) + " bytes that are no state code ('A' to 'L'), the first " +
                               hex + ", until " + Seconds(nonCodeEndMs_);
  Report(RuleId::NoStateCode, *nonCodeStartMs_, nonCodeEndMs_ - *nonCodeStartMs_, text);
  nonCodeStartMs_.reset();
}

void SignalChecker::NoteByte(Millis timeMs, std::uint8_t byte) {
  if (previousByteMs_) {
    const Millis gap = timeMs - *previousByteMs_;
    const bool fast = gap < settings_.thresholds.fasterThanMs;
    // One finding stands for a whole burst; the next can come only after a gap that is long
    // enough.
    if (fast && !inFastRun_)
      Report(RuleId::FasterThanATick, timeMs, gap,
             "a byte came " + std::to_string(gap) + " ms after the one before; the board should send one a tick (" +
                 std::to_string(kTickMs) + " ms)");
    inFastRun_ = fast;
  }
  previousByteMs_ = timeMs;

  if (!IsStateCode(static_cast<signed char>(byte))) {
    if (!nonCodeStartMs_) {
      nonCodeStartMs_ = timeMs;
      nonCodeFirst_ = byte;
      nonCodeCount_ = 0;
    }
    ++nonCodeCount_;
    nonCodeEndMs_ = timeMs;
    // The phase shown carries on through such bytes, and codeSeen_ stays as it was.
    return;
  }
  CloseNonCodes();
  const SignalState state = *DecodeState(static_cast<signed char>(byte));
  // A repeated code just prolongs the phase. shown_ is filled because Poll sets it before the
  // first byte is noted.
  if (shown_->lamp != state.lamp || shown_->pedestrian != state.pedestrian) ChangeTo(timeMs, state);
  codeSeen_ = true;
}

void SignalChecker::Poll(Millis timeMs, std::optional<std::uint8_t> byte, std::optional<int> speed) {
  if (finished_) return;
  if (!seenPoll_) {
    // RUN came one tick before the first poll.
    seenPoll_ = true;
    lastByteMs_ = phaseStartMs_ = lampStartMs_ = std::max<Millis>(0, timeMs - kTickMs);
    // The window shows all dark from RUN until the first code.
    shown_ = SignalState{Lamp::Dark, Pedestrian::Dark};
  }
  // Holds back a time earlier than the last poll, so no duration turns negative.
  timeMs = std::max(timeMs, lastPollMs_);
  if (speed) {
    // Done before NoteByte, so a phase that ends in the very poll that brings a new speed is left
    // out of the statistics.
    if (speed_ != speed) phaseSpeed_.reset();  // this phase ran at two speeds
    speed_ = speed;
  }
  NoteSilence(timeMs, byte.has_value());
  if (byte) NoteByte(timeMs, *byte);
  lastPollMs_ = timeMs;
}

void SignalChecker::CheckSpeeds() {
  struct AtSpeed {
    int speed;
    Millis median;
  };
  std::vector<AtSpeed> medians;
  for (const auto& [speed, durations] : durationsBySpeed_)
    if (durations.size() >= kPhasesPerSpeed) medians.push_back({speed, Median(durations)});
  // The map yields speeds in ascending order, so neighbours can be compared; a drop of up to one
  // tick is let pass as polling jitter.
  for (std::size_t i = 1; i < medians.size(); ++i) {
    const AtSpeed& slower = medians[i - 1];
    const AtSpeed& faster = medians[i];
    if (faster.median + kTickMs < slower.median) {
      Report(RuleId::SpeedIgnored, 0, 0,
             "phases at speed " + std::to_string(faster.speed) + " last " + Seconds(faster.median) +
                 ", shorter than the " + Seconds(slower.median) + " at speed " + std::to_string(slower.speed) +
                 ": phases must get longer as the speed value grows");
      return;
    }
  }
  if (medians.size() >= 2) {
    const AtSpeed& low = medians.front();
    const AtSpeed& high = medians.back();
    // Speeds 10 and 40 lie 30 apart, enough to compare; equal medians there are reported.
    if (high.speed - low.speed >= kSpeedSpan && high.median <= low.median + kTickMs)
      Report(RuleId::SpeedIgnored, 0, 0,
             "phases last " + Seconds(low.median) + " at speed " + std::to_string(low.speed) + " and " +
                 Seconds(high.median) + " at speed " + std::to_string(high.speed) +
                 ": the board does not follow the speed value");
  }
}

void SignalChecker::Finish() {
  if (finished_) return;
  const Millis endMs = lastPollMs_ + kTickMs;
  CloseNonCodes();
  if (silenceReported_) {
    const Millis quiet = lastPollMs_ - lastByteMs_;
    Report(RuleId::Silence, lastByteMs_, quiet,
           "no byte from the board for the last " + Seconds(quiet) + " of the recording");
    silenceReported_ = false;
  }
  // Must be set before ChangeTo, because CloseLampRun reads it to tell a cut-off run from a
  // finished one.
  finished_ = true;
  ChangeTo(endMs, std::nullopt);
  CheckSpeeds();
}

}  // namespace brindel::checker
