// The timeline's drawing: the signal head at the side, the lamp and the
// pedestrian rows over time with each phase's word and duration, the quiet
// polls, status changes and findings, the axis and the two cursors. What goes
// where comes from timeline_layout.h; this only paints it.
#pragma once

#include <optional>

#include <QWidget>

#include "session_timeline.h"
#include "timeline_layout.h"

namespace brindel {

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

 signals:
  void cursorsChanged();
  void viewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  [[nodiscard]] QSize sizeHint() const override { return {900, 320}; }

 private:
  void PaintHead(QPainter& painter, const timeline::Box& box, int fontPixels) const;
  void PaintRow(QPainter& painter, timeline::Row row, const timeline::Box& box, timeline::ViewRange range) const;
  void PaintMarks(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;
  void PaintAxis(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;
  void PaintCursors(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const;

  const timeline::SessionTimeline& m_timeline;
  timeline::TimelineView& m_view;
  std::optional<timeline::Millis> m_cursorA;
  std::optional<timeline::Millis> m_cursorB;
};

}  // namespace brindel
