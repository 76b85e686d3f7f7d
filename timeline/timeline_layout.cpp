/*
 * Converts between session time in milliseconds and window pixels, and works out the runs, labels,
 * ticks and boxes to be drawn. A TimelineView yields a ViewRange, which LayOutRow and AxisTicks
 * map onto a Span through TimeToX, while XToTime goes the other way. Apart from the constant
 * tables, the only state is in TimelineView: its span, its paused end and whether it follows the
 * live end. The moves that pause it finish by clamping the end to the kept history.
 */
#include "timeline_layout.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "target_polling.h"

namespace brindel::timeline {
namespace {

struct Words {
  const char* word;
  const char* letter;
};
// In Lamp and Pedestrian order.
constexpr std::array<Words, 4> kLampWords = {{{"dark", "D"}, {"green", "G"}, {"amber", "A"}, {"red", "R"}}};
constexpr std::array<Words, 3> kPedestrianWords = {{{"dark", "D"}, {"don't walk", "DW"}, {"walk", "W"}}};

// Values outside the table are clamped, not rejected: for a lamp, -1 reads as "dark" and 7 as
// "red". The reference points into a constant table, so it stays valid.
const Words& WordsOf(Row row, int value) {
  if (row == Row::Lamp) return kLampWords[static_cast<std::size_t>(std::clamp(value, 0, 3))];
  return kPedestrianWords[static_cast<std::size_t>(std::clamp(value, 0, 2))];
}

// Round steps for the axis, in milliseconds.
constexpr std::array<Millis, 14> kAxisSteps = {100,   200,   500,    1000,   2000,   5000,   10000,
                                               15000, 30000, 60000, 120000, 300000, 600000, 1800000};

constexpr int kLabelPadding = 3;

}  // namespace

// Multiplies before dividing to keep precision: with 0 to 60000 ms over 600 pixels from left 50,
// 15000 ms lands on 50 + 150 = 200. The length is at least 1, so an empty range can't divide by
// zero. Times outside the range give an x outside the span; callers clip.
int TimeToX(Millis timeMs, ViewRange range, Span span) {
  const Millis length = std::max<Millis>(1, range.endMs - range.startMs);
  return span.left + static_cast<int>((timeMs - range.startMs) * span.width / length);
}

Millis XToTime(int x, ViewRange range, Span span) {
  const Millis length = std::max<Millis>(1, range.endMs - range.startMs);
  if (span.width <= 0) return range.startMs;
  // Adding half the width rounds to the nearest millisecond: 1000 ms over 300 pixels puts pixel 2
  // at (2000 + 150) / 300 = 7, not 6.
  return range.startMs + (static_cast<Millis>(x - span.left) * length + span.width / 2) / span.width;
}

std::string RunWord(Row row, int value) { return WordsOf(row, value).word; }

namespace {
// The order matters: LayOutRow takes the first label that fits.
std::vector<std::string> LabelsWith(Row row, int value, const std::string& duration) {
  const Words& words = WordsOf(row, value);
  return {std::string(words.word) + " " + duration, std::string(words.letter) + " " + duration, words.word,
          words.letter};
}
}  // namespace

std::vector<std::string> RunLabels(Row row, int value, Millis durationMs) {
  return LabelsWith(row, value, checker::Seconds(durationMs));
}

std::vector<std::string> LastingLabels(Row row, int value, Millis durationMs) {
  // Integer division drops the fraction, so 2900 ms still reads "2 s".
  return LabelsWith(row, value, std::to_string(durationMs / 1000) + " s");
}

std::vector<DrawnRun> LayOutRow(const std::deque<PhaseRun>& runs, Row row, ViewRange range, Span span,
                                const TextWidth& textWidth, Millis liveEndMs) {
  std::vector<DrawnRun> drawn;
  // The runs end in time order: skip those that end before the range.
  auto first = std::lower_bound(runs.begin(), runs.end(), range.startMs,
                                [](const PhaseRun& run, Millis start) { return run.endMs <= start; });
  for (auto it = first; it != runs.end() && it->startMs < range.endMs; ++it) {
    const int x0 = std::max(span.left, TimeToX(it->startMs, range, span));
    const int x1 = std::min(span.left + span.width, TimeToX(it->endMs, range, span));
    // A run that covers less than a pixel after rounding, or is clipped away, is left out, which
    // keeps x0 < x1.
    if (x1 <= x0) continue;
    DrawnRun out{x0, x1, it->value, {}, it->endMs >= liveEndMs};
    // The label gives the run's full duration, even when part of it lies outside the range.
    const Millis duration = it->endMs - it->startMs;
    for (std::string& label : out.open ? LastingLabels(row, it->value, duration) : RunLabels(row, it->value, duration)) {
      if (textWidth(label) + 2 * kLabelPadding <= x1 - x0) {
        out.label = std::move(label);
        break;
      }
    }
    drawn.push_back(std::move(out));
  }
  return drawn;
}

std::string StatusWord(std::string_view status) {
  if (status == kStatusConnected) return "RUN";
  if (status == kStatusConnectFailed) return "RUN failed";
  if (status == kStatusStopped) return "STOP";
  if (status == kStatusNotResponding) return "NOT responding";
  if (status == kStatusResponding) return "responding";
  return std::string(status);
}

std::string ClockLabel(Millis timeMs) {
  // Cuts to tenths without rounding up, so 59950 ms reads "59.9 s" and never "60.0 s". Negative
  // times read "0 s".
  const Millis tenths = std::max<Millis>(0, timeMs) / 100;
  const Millis seconds = tenths / 10;
  std::string fraction;
  if (tenths % 10 != 0) fraction = '.' + std::to_string(tenths % 10);
  if (seconds < 60) return std::to_string(seconds) + fraction + " s";
  auto two = [](Millis n) {
    std::string digits = std::to_string(n);
    if (n < 10) digits.insert(digits.begin(), '0');
    return digits;
  };
  if (seconds < 3600) return std::to_string(seconds / 60) + ":" + two(seconds % 60) + fraction;
  return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60) + fraction;
}

std::vector<AxisTick> AxisTicks(ViewRange range, Span span, int minSpacing) {
  std::vector<AxisTick> ticks;
  const Millis length = range.endMs - range.startMs;
  if (length <= 0 || span.width <= 0) return ticks;
  Millis step = kAxisSteps.back();
  for (const Millis candidate : kAxisSteps) {
    // Compares pixel spacing without dividing. For 60000 ms over 600 pixels and a spacing of 80, a
    // step needs 8000 ms, so 10000 is chosen. The table must stay ascending because the first
    // match wins; if none matches, the largest step is used.
    if (candidate * span.width >= static_cast<Millis>(minSpacing) * length) {
      step = candidate;
      break;
    }
  }
  // Nothing before the timeline's 0: no session was polled then.
  const Millis first = std::max<Millis>(0, range.startMs);
  // Rounds up to a multiple of the step: from 12300 with step 5000, the first tick is at 15000.
  for (Millis t = (first + step - 1) / step * step; t <= range.endMs; t += step)
    ticks.push_back({TimeToX(t, range, span), ClockLabel(t)});
  return ticks;
}

ViewRange TimelineView::Range(Millis liveEndMs) const {
  const Millis end = following_ ? liveEndMs : endMs_;
  return {end - spanMs_, end};
}

// Freezes the end only when leaving live mode; pausing again keeps the place already shown.
void TimelineView::Pause(Millis liveEndMs) {
  if (following_) endMs_ = liveEndMs;
  following_ = false;
}

void TimelineView::Clamp(Millis oldestMs, Millis liveEndMs) {
  endMs_ = std::min(endMs_, liveEndMs);
  // Runs after the upper limit and can't exceed it. With history from 0 to 30000 and a span of
  // 60000, the end stays at 30000 and the range starts at -30000.
  endMs_ = std::max(endMs_, std::min(liveEndMs, oldestMs + spanMs_));
}

void TimelineView::ScrollBy(Millis deltaMs, Millis oldestMs, Millis liveEndMs) {
  // Must come first: while following, endMs_ is stale, and the delta has to start from the live
  // end.
  Pause(liveEndMs);
  endMs_ += deltaMs;
  Clamp(oldestMs, liveEndMs);
}

void TimelineView::CenterOn(Millis timeMs, Millis oldestMs, Millis liveEndMs) {
  Pause(liveEndMs);
  endMs_ = timeMs + spanMs_ / 2;
  Clamp(oldestMs, liveEndMs);
}

void TimelineView::Zoom(double factor) {
  const auto span = static_cast<Millis>(static_cast<double>(spanMs_) * factor);
  // Only the span changes, so the right edge stays in place. Halving 3000 gives 1500, which is
  // raised to 2000.
  spanMs_ = std::clamp(span, kMinSpanMs, kMaxSpanMs);
}

// A bad index leaves the view untouched. A finding at 10000 lasting 4000 centres on 12000, with
// cursors at 10000 and 14000; near either end of the history, clamping moves it off the middle.
std::optional<CursorPair> GoToFinding(TimelineView& view, const SessionTimeline& timeline, int index) {
  const auto& findings = timeline.Findings();
  if (index < 0 || index >= static_cast<int>(findings.size())) return std::nullopt;
  const FindingMark& mark = findings[static_cast<std::size_t>(index)];
  view.CenterOn(mark.timeMs + mark.durationMs / 2, timeline.OldestMs(), timeline.LiveEndMs());
  return CursorPair{mark.timeMs, mark.timeMs + mark.durationMs};
}

std::string CursorText(Millis aMs, Millis bMs) {
  return checker::Seconds(std::llabs(bMs - aMs)) + " between the cursors";
}

TimelineGeometry LayOutTimeline(int width, int height) {
  TimelineGeometry g{};
  const int margin = std::max(4, height / 50);
  g.fontPixels = std::clamp(height / 24, 11, 64);
  const int inner = std::max(0, height - 2 * margin);
  // The head: three lamps over a pedestrian signal, as tall as the drawing.
  const int headWidth = std::min(width / 4, inner * 2 / 5);
  g.head = {margin, margin, headWidth, inner};
  const int left = margin + headWidth + margin;
  const int plotWidth = std::max(0, width - left - margin);
  const int row = inner * 27 / 100;
  const int marks = inner * 3 / 10;
  g.lampRow = {left, margin, plotWidth, row};
  g.pedestrianRow = {left, margin + row, plotWidth, row};
  g.markRow = {left, margin + 2 * row, plotWidth, marks};
  // The axis takes what the rows leave, so rounding losses don't open a gap at the bottom. At
  // height 500, inner is 480, the rows are 129 each and the marks 144, leaving 78.
  g.axis = {left, margin + 2 * row + marks, plotWidth, inner - 2 * row - marks};
  return g;
}

}  // namespace brindel::timeline
