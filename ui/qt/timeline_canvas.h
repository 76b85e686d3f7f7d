// The timeline's drawing: the signal head at the side, the lamp and the
// pedestrian rows over time with each phase's word and duration, the quiet
// polls, status changes and findings, the axis and the two cursors. What goes
// where comes from timeline_layout.h; this only paints it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include "session_timeline.h"
#include "timeline_layout.h"

namespace brindel {

// A phase's word on its cell: where it is written (left end and baseline),
// and a box round it with room for glyphs that reach past their advance.
struct LabelPlace {
  int x;
  int baseline;
  QRect box;
  bool operator==(const LabelPlace&) const = default;
};

class TimelineCanvas : public QWidget {
  Q_OBJECT

 public:
  TimelineCanvas(const timeline::SessionTimeline& timeline, timeline::TimelineView& view, QWidget* parent = nullptr);

  // The two cursors; a click sets the first, the next the second, the next
  // starts again.
  [[nodiscard]] std::optional<timeline::Millis> CursorA() const { return m_cursorA; }
  [[nodiscard]] std::optional<timeline::Millis> CursorB() const { return m_cursorB; }
  void SetCursors(std::optional<timeline::Millis> a, std::optional<timeline::Millis> b);
  // The time at a place in the widget, and the place of a time.
  [[nodiscard]] timeline::Millis TimeAt(int x) const;
  [[nodiscard]] int PlaceOf(timeline::Millis timeMs) const;
  // The time range drawn. Following live, its end steps on in whole steps
  // of a sixtieth of the view (a second of a minute's view) rather than with
  // every tick, so that between steps a tick repaints only what still lasts,
  // at the right edge, and not the whole drawing moved by a pixel.
  [[nodiscard]] timeline::ViewRange DrawnRange() const;
  // How far the drawn range steps on while following.
  [[nodiscard]] timeline::Millis DrawnStep() const;
  // The session's time as drawn: following live, as it was at the latest step.
  [[nodiscard]] timeline::Millis DrawnUntilMs() const { return m_timeline.LiveEndMs(); }
  // After a tick: repaints what it changed. Following live, nothing of the
  // drawing between the steps of the drawn range, and at a step the drawing
  // beside the head; paused, the lasting phases' words and the pixel or two
  // they grew by; the head at once when it shows something else.
  void Tick();

  // What the latest paint drew: following live, the phases, quiet polls and
  // status marks that have ended are kept drawn in a picture of twice the
  // view's width, so a tick draws only what is still lasting (and findings,
  // cursors, the head) over it; the picture is drawn again whole only when
  // the view outgrows it, is resized, zoomed or paused.
  struct PaintCounts {
    bool whole = false;         // everything drawn from the timeline
    int endedIntoHistory = 0;   // items that ended since and went into the picture
    int lasting = 0;            // items still lasting, drawn over it
    int leftEdge = 0;           // ended phases under the view's left edge, drawn over it
    int area = 0;               // pixels of the widget painted
  };
  [[nodiscard]] const PaintCounts& LastPaint() const { return m_lastPaint; }
  [[nodiscard]] int Paints() const { return m_paints; }  // paints of the widget so far

 signals:
  void cursorsChanged();
  void viewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  [[nodiscard]] QSize sizeHint() const override { return {900, 320}; }

 private:
  // Which of the timeline's items a paint draws: those that ended (before
  // endedBefore, from endedFrom on) or those still lasting at endedBefore.
  struct Pick {
    timeline::Millis endedFrom;
    timeline::Millis endedBefore;
    bool lasting;
    [[nodiscard]] bool Takes(timeline::Millis endMs) const {
      return lasting ? endMs >= endedBefore : endMs >= endedFrom && endMs < endedBefore;
    }
  };
  // The words under the rows, in three lines; a word that would write over
  // the one before on its line is left out.
  struct WordLines {
    int end[3];
  };
  static WordLines FreshLines(timeline::Span span) { return {{span.left - 1, span.left - 1, span.left - 1}}; }

  void PaintWhole(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range);
  void PaintFollowing(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range);
  void BuildHistory(const timeline::TimelineGeometry& g, timeline::ViewRange range);
  // Draws into the picture what ended since it was last drawn into.
  void ExtendHistory(const timeline::TimelineGeometry& g);
  // The drawing in the picture's place: a span twice the view's.
  [[nodiscard]] timeline::TimelineGeometry HistoryGeometry(const timeline::TimelineGeometry& g) const;
  [[nodiscard]] timeline::ViewRange HistoryRange() const;

  // The font at the drawing's size, kept: a font made anew looks its engine
  // up again at every paint.
  const QFont& FontFor(int pixels);
  // A phase's word where place puts it, on its fill, inside its cell: each
  // word is drawn once into a picture and then copied, since a word recurs
  // with every cycle and laying text out costs more than the rest of a tick.
  void DrawLabel(QPainter& painter, const LabelPlace& place, const QRect& inside, const std::string& label,
                 const QColor& fill) const;
  // True when r lies outside what the widget's paint in progress repaints.
  [[nodiscard]] bool Culled(const QRect& r) const { return m_cull != nullptr && !m_cull->intersects(r); }
  // The cells of the phases still lasting and the boxes their words take,
  // as PaintRuns draws them: what a tick between steps repaints.
  struct LastingCell {
    timeline::Row row;
    timeline::Millis startMs;
    QRect area;  // the cell as laid out (its frame also touches the far edges)
    int value;
    std::string text;  // its word, drawn where place puts it, if it has room
    std::optional<LabelPlace> place;
  };
  // One phase's cell and word; false when it lies outside what is repainted.
  bool DrawCell(QPainter& painter, timeline::Row row, const QRect& cell, int value, const std::string& text,
                const std::optional<LabelPlace>& label) const;
  // The lasting phases over the picture, from the cells a tick laid out.
  int PaintLasting(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;
  // Kept until the next call with other inputs.
  [[nodiscard]] const std::vector<LastingCell>& LastingCells(const timeline::TimelineGeometry& g,
                                                             timeline::ViewRange range) const;
  [[nodiscard]] QRegion LastingChange(const timeline::TimelineGeometry& g, timeline::ViewRange range) const;

  // The head is a child widget of its own: a tick that changes only the
  // head and the right edge repaints two simple rectangles, not the whole.
  class HeadView;
  void PaintHead(QPainter& painter, const timeline::Box& box, int fontPixels);
  void DrawHead(QPainter& painter, const timeline::Box& box, int fontPixels) const;
  // The width of a phase's word: the sum of its characters' advances, kept
  // per font size, since shaping each word anew every tick costs more than
  // the rest of the drawing; the words are plain Latin, so the sum is their width.
  [[nodiscard]] int WordWidth(const QFontMetrics& metrics, const std::string& text) const;
  // The ended phase under the view's left edge: its word goes in the middle
  // of what is shown of it, as a whole drawing puts it.
  int PaintLeftEdge(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;
  void PaintBands(QPainter& painter, const timeline::TimelineGeometry& g) const;
  int PaintRow(QPainter& painter, timeline::Row row, const timeline::Box& box, timeline::ViewRange range,
               Pick pick) const;
  int PaintRuns(QPainter& painter, timeline::Row row, const timeline::Box& box, timeline::ViewRange range,
                const std::deque<timeline::PhaseRun>& runs, bool withLasting) const;
  int PaintQuiet(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range, Pick pick) const;
  int PaintStatuses(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range, Pick pick,
                    WordLines& words) const;
  void PaintFindings(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range,
                     WordLines& words) const;
  void PaintAxis(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;
  void PaintCursors(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;

  const timeline::SessionTimeline& m_live;  // the session as it is; the head shows it at once
  // The session as drawn. Following live, it is taken anew only when the
  // drawn range steps on (once a second in a minute's view), so the drawing
  // moves on as a whole once a step rather than growing at every tick: a
  // quiet tick repaints nothing of it. Otherwise it is taken at every tick.
  timeline::SessionTimeline m_timeline;
  timeline::TimelineView& m_view;
  std::optional<timeline::Millis> m_cursorA;
  std::optional<timeline::Millis> m_cursorB;

  // The ended part of the drawing while following live.
  struct History {
    QPixmap picture;
    QSize size;
    timeline::Millis spanMs = 0;
    timeline::Millis anchorMs = 0;     // the picture's left edge
    timeline::Millis drawnUntilMs = 0;  // phases and quiet polls ended before this are in it
    timeline::Millis marksUntilMs = 0;  // status marks before this are (none under a lasting phase)
    WordLines words{};
  };
  std::optional<History> m_history;
  // The signal head as drawn for each thing it has shown, at one size.
  struct DrawnHead {
    QPixmap picture;
    SignalState shown;
    QSize size;
    int fontPixels;
  };
  std::vector<DrawnHead> m_heads;
  HeadView* m_headView = nullptr;
  QFont m_font;
  int m_fontPixels = 0;
  mutable std::unordered_map<std::string, QPixmap> m_labels;
  mutable std::pair<int, qreal> m_labelsFor{0, 0};  // the font's pixel size and the pixel ratio they are for
  // The latest lasting cells and what they were laid out from.
  struct LastingKey {
    timeline::Millis liveEndMs, startMs, endMs;
    QSize size;
    int fontPixels;
    std::array<timeline::Millis, 2> lamp, pedestrian;  // the newest phase's start and value
    bool operator==(const LastingKey&) const = default;
  };
  mutable std::optional<std::pair<LastingKey, std::vector<LastingCell>>> m_lastingMemo;
  const QRegion* m_cull = nullptr;  // while the widget itself is painted
  mutable std::array<int, 128> m_advances{};
  mutable int m_advancesFor = 0;  // the font's pixel size they are for
  PaintCounts m_lastPaint;
  int m_paints = 0;
  // What the latest paint showed, to tell what a tick changed.
  struct Shown {
    timeline::ViewRange range{0, 0};
    std::size_t statuses = 0;
    std::size_t findings = 0;
    QSize size;
    timeline::Millis liveEndMs = 0;
    SignalState head{Lamp::Dark, Pedestrian::Dark};
    bool following = false;
    timeline::Millis marksUntilMs = 0;  // status marks from this on were drawn over the picture
    std::vector<LastingCell> lasting;
    std::optional<timeline::Millis> quietFromMs;  // the start of a quiet poll still lasting
  };
  Shown m_shown;
};

}  // namespace brindel
