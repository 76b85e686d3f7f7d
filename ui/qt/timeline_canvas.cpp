#include "timeline_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace brindel {
namespace {

using timeline::Millis;
using timeline::Row;

// Fill colours; the words on each phase carry the meaning too.
QColor LampColour(int value) {
  switch (static_cast<Lamp>(value)) {
    case Lamp::Green: return {0x1f, 0xa3, 0x3a};
    case Lamp::Amber: return {0xf2, 0xa9, 0x00};
    case Lamp::Red: return {0xd1, 0x24, 0x1c};
    case Lamp::Dark: break;
  }
  return {0x40, 0x40, 0x40};
}

QColor PedestrianColour(int value) {
  switch (static_cast<Pedestrian>(value)) {
    case Pedestrian::Walk: return {0xe8, 0xf4, 0xff};
    case Pedestrian::DontWalk: return {0xe0, 0x6a, 0x1c};
    case Pedestrian::Dark: break;
  }
  return {0x40, 0x40, 0x40};
}

QColor TextOn(const QColor& fill) { return fill.lightness() > 150 ? Qt::black : Qt::white; }

QRect Rect(const timeline::Box& box) { return {box.x, box.y, box.width, box.height}; }

timeline::Span SpanOf(const timeline::TimelineGeometry& g) { return {g.lampRow.x, g.lampRow.width}; }

}  // namespace

TimelineCanvas::TimelineCanvas(const timeline::SessionTimeline& timeline, timeline::TimelineView& view, QWidget* parent)
    : QWidget(parent), m_timeline(timeline), m_view(view) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(400, 160);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Timeline"));
}

void TimelineCanvas::SetCursors(std::optional<Millis> a, std::optional<Millis> b) {
  m_cursorA = a;
  m_cursorB = b;
  update();
  emit cursorsChanged();
}

Millis TimelineCanvas::TimeAt(int x) const {
  const auto g = timeline::LayOutTimeline(width(), height());
  return timeline::XToTime(x, m_view.Range(m_timeline.LiveEndMs()), SpanOf(g));
}

int TimelineCanvas::PlaceOf(Millis timeMs) const {
  const auto g = timeline::LayOutTimeline(width(), height());
  return timeline::TimeToX(timeMs, m_view.Range(m_timeline.LiveEndMs()), SpanOf(g));
}

void TimelineCanvas::mousePressEvent(QMouseEvent* event) {
  const auto g = timeline::LayOutTimeline(width(), height());
  const int x = event->position().toPoint().x();
  if (x < g.lampRow.x || x > g.lampRow.x + g.lampRow.width) return;
  const Millis at = TimeAt(x);
  if (!m_cursorA || m_cursorB) SetCursors(at, std::nullopt);
  else SetCursors(m_cursorA, at);
}

void TimelineCanvas::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  if (event->modifiers() & Qt::ControlModifier) {
    m_view.Zoom(steps > 0 ? 0.8 : 1.25);
  } else {
    // Wheel up goes back in time, a tenth of the view a step.
    m_view.ScrollBy(-steps * m_view.SpanMs() / 10, m_timeline.OldestMs(), m_timeline.LiveEndMs());
  }
  update();
  emit viewChanged();
}

void TimelineCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xf4, 0xf4, 0xf4));
  const auto g = timeline::LayOutTimeline(width(), height());
  QFont font = painter.font();
  font.setPixelSize(g.fontPixels);
  painter.setFont(font);
  const auto range = m_view.Range(m_timeline.LiveEndMs());
  PaintHead(painter, g.head, g.fontPixels);
  PaintRow(painter, Row::Lamp, g.lampRow, range);
  PaintRow(painter, Row::Pedestrian, g.pedestrianRow, range);
  PaintMarks(painter, g, range);
  PaintAxis(painter, g, range);
  PaintCursors(painter, g, range);
}

void TimelineCanvas::PaintHead(QPainter& painter, const timeline::Box& box, int fontPixels) const {
  const SignalState shown = m_timeline.Shown();
  // Only the round lamps need smoothing; the rest is upright rectangles.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x20, 0x20, 0x20));
  const QRect head = Rect(box);
  painter.drawRoundedRect(head, box.width / 10.0, box.width / 10.0);
  // Three lamps in the top 60 %, the pedestrian signal below; each lamp
  // carries its letter, the lit one its word under the head's lamps.
  const int lampsHeight = box.height * 6 / 10;
  const int diameter = std::min(box.width * 8 / 10, lampsHeight / 3 - box.width / 12);
  const Lamp lamps[] = {Lamp::Red, Lamp::Amber, Lamp::Green};
  const char* letters[] = {"R", "A", "G"};
  for (int i = 0; i < 3; ++i) {
    const bool lit = shown.lamp == lamps[i];
    const QColor colour = LampColour(static_cast<int>(lamps[i]));
    const QRect lamp(box.x + (box.width - diameter) / 2, box.y + i * lampsHeight / 3 + (lampsHeight / 3 - diameter) / 2,
                     diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? colour : colour.darker(400));
    painter.drawEllipse(lamp);
    painter.setPen(lit ? TextOn(colour) : QColor(0x80, 0x80, 0x80));
    painter.drawText(lamp, Qt::AlignCenter, QString::fromLatin1(letters[i]));
  }
  painter.restore();
  const QRect pedestrian(box.x + box.width / 10, box.y + lampsHeight, box.width * 8 / 10,
                         box.height - lampsHeight - fontPixels * 3 / 2);
  const QColor pedColour = PedestrianColour(static_cast<int>(shown.pedestrian));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shown.pedestrian == Pedestrian::Dark ? QColor(0x30, 0x30, 0x30) : pedColour);
  painter.drawRect(pedestrian);
  painter.setPen(shown.pedestrian == Pedestrian::Dark ? QColor(0xa0, 0xa0, 0xa0) : TextOn(pedColour));
  painter.drawText(pedestrian, Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(timeline::RunWord(Row::Pedestrian, static_cast<int>(shown.pedestrian))));
  painter.setPen(Qt::white);
  painter.drawText(QRect(box.x, box.y + box.height - fontPixels * 3 / 2, box.width, fontPixels * 3 / 2),
                   Qt::AlignCenter, QString::fromStdString(timeline::RunWord(Row::Lamp, static_cast<int>(shown.lamp))));
}

void TimelineCanvas::PaintRow(QPainter& painter, Row row, const timeline::Box& box, timeline::ViewRange range) const {
  const QFontMetrics metrics(painter.font());
  const auto width = [&metrics](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  };
  const int gap = std::max(2, box.height / 12);
  const QRect band(box.x, box.y + gap, box.width, box.height - 2 * gap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
  painter.drawRect(band);
  for (const auto& run : timeline::LayOutRow(m_timeline.Runs(row), row, range, {box.x, box.width}, width,
                                             m_timeline.LiveEndMs())) {
    const QColor fill = row == Row::Lamp ? LampColour(run.value) : PedestrianColour(run.value);
    const QRect cell(run.x0, band.y(), run.x1 - run.x0, band.height());
    painter.setPen(QPen(QColor(0xf4, 0xf4, 0xf4), 1));
    painter.setBrush(fill);
    painter.drawRect(cell);
    if (!run.label.empty()) {
      painter.setPen(TextOn(fill));
      painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(run.label));
    }
  }
}

void TimelineCanvas::PaintMarks(QPainter& painter, const timeline::TimelineGeometry& g,
                                timeline::ViewRange range) const {
  const timeline::Span span = SpanOf(g);
  const QRect marks = Rect(g.markRow);
  const auto inside = [&span](int x) { return x >= span.left && x <= span.left + span.width; };
  // Polls without a code: grey ticks under the rows (a byte that is no code: a cross).
  painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
  for (const auto& quiet : m_timeline.Quiet()) {
    if (quiet.endMs <= range.startMs || quiet.startMs >= range.endMs) continue;
    const int x0 = std::max(span.left, timeline::TimeToX(quiet.startMs, range, span));
    const int x1 = std::min(span.left + span.width, timeline::TimeToX(quiet.endMs, range, span));
    painter.fillRect(QRect(x0, marks.y(), std::max(1, x1 - x0), marks.height() / 4), QColor(0x90, 0x90, 0x90));
    if (x1 - x0 > painter.fontMetrics().horizontalAdvance(QStringLiteral("no code")) + 4)
      painter.drawText(QRect(x0, marks.y() + marks.height() / 4, x1 - x0, marks.height() / 3), Qt::AlignCenter,
                       quiet.bytes ? QStringLiteral("not a code") : QStringLiteral("no code"));
  }
  // Words in three lines under the quiet polls: faults, warnings, status
  // changes; a word that would write over the one before on its line is left
  // out (RUN, then "responding" a tick later).
  const int line = marks.height() * 4 / 15;
  const int top = marks.y() + marks.height() / 5;
  int wordsEnd[3] = {span.left - 1, span.left - 1, span.left - 1};
  const auto write = [&](int lineIndex, int x, const QString& word) {
    if (x <= wordsEnd[lineIndex]) return;
    painter.drawText(QRect(x + 3, top + lineIndex * line, span.width, line), Qt::AlignLeft | Qt::AlignVCenter, word);
    wordsEnd[lineIndex] = x + 3 + painter.fontMetrics().horizontalAdvance(word) + 6;
  };
  for (const auto& status : m_timeline.Statuses()) {
    const int x = timeline::TimeToX(status.timeMs, range, span);
    if (!inside(x)) continue;
    painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 2, Qt::DashLine));
    painter.drawLine(x, g.lampRow.y, x, marks.bottom());
    painter.setPen(QColor(0x20, 0x40, 0x90));
    write(2, x, QString::fromStdString(timeline::StatusWord(status.text)));
  }
  // Findings: a frame over the rows for how long they lasted, and the rule's id.
  for (const auto& finding : m_timeline.Findings()) {
    const int x0 = timeline::TimeToX(finding.timeMs, range, span);
    const int x1 = timeline::TimeToX(finding.timeMs + finding.durationMs, range, span);
    if (x1 < span.left || x0 > span.left + span.width) continue;
    const bool fault = finding.finding.severity == checker::Severity::Fault;
    const QColor colour = fault ? QColor(0xb0, 0x00, 0x20) : QColor(0x90, 0x60, 0x00);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(x0, g.lampRow.y + 1, std::max(3, x1 - x0),
                           g.pedestrianRow.y + g.pedestrianRow.height - g.lampRow.y - 2));
    write(fault ? 0 : 1, std::max(x0, span.left),
          (fault ? QStringLiteral("fault ") : QStringLiteral("warning ")) +
              QString::fromUtf8(std::string(checker::RuleOf(finding.finding.rule).code).c_str()));
  }
}

void TimelineCanvas::PaintAxis(QPainter& painter, const timeline::TimelineGeometry& g,
                               timeline::ViewRange range) const {
  const QRect axis = Rect(g.axis);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(axis.left(), axis.top(), axis.right(), axis.top());
  const int spacing = painter.fontMetrics().horizontalAdvance(QStringLiteral("00:00.0")) * 3 / 2;
  for (const auto& tick : timeline::AxisTicks(range, SpanOf(g), spacing)) {
    painter.drawLine(tick.x, axis.top(), tick.x, axis.top() + axis.height() / 4);
    painter.drawText(QRect(tick.x - spacing, axis.top() + axis.height() / 4, 2 * spacing, axis.height() * 3 / 4),
                     Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(tick.label));
  }
}

void TimelineCanvas::PaintCursors(QPainter& painter, const timeline::TimelineGeometry& g,
                                  timeline::ViewRange range) const {
  const timeline::Span span = SpanOf(g);
  for (const auto& [cursor, name] : {std::pair{m_cursorA, "A"}, std::pair{m_cursorB, "B"}}) {
    if (!cursor) continue;
    const int x = timeline::TimeToX(*cursor, range, span);
    if (x < span.left || x > span.left + span.width) continue;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(x, g.lampRow.y, x, g.axis.y);
    painter.drawText(QRect(x + 3, g.lampRow.y, 40, g.fontPixels + 4), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromLatin1(name));
  }
}

}  // namespace brindel
