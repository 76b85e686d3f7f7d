// The timeline window's arithmetic, free of any toolkit: which time range is
// shown, where each phase, mark and axis tick goes for a width in pixels,
// what is written on each, and where the parts of the window go for its
// size, so that a large window (a projector) scales everything.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session_timeline.h"

namespace brindel::timeline {

struct ViewRange {
  Millis startMs;
  Millis endMs;
};

// The pixels of the time axis.
struct Span {
  int left;
  int width;
};

int TimeToX(Millis timeMs, ViewRange range, Span span);
Millis XToTime(int x, ViewRange range, Span span);

// The width of a text in the window's font.
using TextWidth = std::function<int(const std::string&)>;

// The words on a phase, longest first; colour is never the only cue, so the
// shortest is a letter.
std::vector<std::string> RunLabels(Row row, int value, Millis durationMs);
// The same for a phase still lasting: its time so far in whole seconds
// ("amber 2 s"), which changes once a second, as the drawing steps on, and
// not at every poll; the tenths come when it ends.
std::vector<std::string> LastingLabels(Row row, int value, Millis durationMs);
// "green", "don't walk": the word alone.
std::string RunWord(Row row, int value);

struct DrawnRun {
  int x0;
  int x1;  // x0 < x1, inside the span
  int value;
  std::string label;  // empty when not even the letter fits
  bool open;          // still lasting (the live end)
};

// The runs that fall in the range, clipped to the span, each with the
// longest label that fits with padding on both sides.
std::vector<DrawnRun> LayOutRow(const std::deque<PhaseRun>& runs, Row row, ViewRange range, Span span,
                                const TextWidth& textWidth, Millis liveEndMs);

struct AxisTick {
  int x;
  std::string label;  // "2:30"
};
// Ticks on round times, at least minSpacing pixels apart.
std::vector<AxisTick> AxisTicks(ViewRange range, Span span, int minSpacing);
// What a status change is marked with: "RUN", "STOP", "NOT responding".
std::string StatusWord(std::string_view status);

// "1:02:03.4", "2:03.4", "3.4 s" for a time on the window's clock.
std::string ClockLabel(Millis timeMs);

// What the window shows: live (its right edge the latest poll) or paused at
// a place; spanMs wide.
class TimelineView {
 public:
  static constexpr Millis kMinSpanMs = 2000;
  static constexpr Millis kMaxSpanMs = kHistoryMs;

  [[nodiscard]] ViewRange Range(Millis liveEndMs) const;
  [[nodiscard]] bool Following() const { return following_; }
  [[nodiscard]] Millis SpanMs() const { return spanMs_; }

  void Pause(Millis liveEndMs);
  void Follow() { following_ = true; }
  // Back (negative) or forward in time; pauses; stays inside what is kept.
  void ScrollBy(Millis deltaMs, Millis oldestMs, Millis liveEndMs);
  // Puts timeMs in the middle; pauses.
  void CenterOn(Millis timeMs, Millis oldestMs, Millis liveEndMs);
  // factor < 1 shows less time (zoom in).
  void Zoom(double factor);

 private:
  void Clamp(Millis oldestMs, Millis liveEndMs);
  bool following_ = true;
  Millis endMs_ = 0;  // while paused
  Millis spanMs_ = 60000;
};

// Going to the finding at index (in the timeline's list): the view pauses
// centred on it, and the cursors it should get (its start and end); nothing
// for an index out of the list.
struct CursorPair {
  Millis aMs;
  Millis bMs;
};
std::optional<CursorPair> GoToFinding(TimelineView& view, const SessionTimeline& timeline, int index);

// The time between the two cursors, "2.3 s between the cursors".
std::string CursorText(Millis aMs, Millis bMs);

struct Box {
  int x;
  int y;
  int width;
  int height;
};

// The parts of the drawing for its size: the signal head at the left side,
// then the rows over time and the axis. Everything scales with the height.
struct TimelineGeometry {
  Box head;
  Box lampRow;
  Box pedestrianRow;
  Box markRow;  // quiet polls, status changes, findings
  Box axis;
  int fontPixels;
};
TimelineGeometry LayOutTimeline(int width, int height);

}  // namespace brindel::timeline
