#include "timeline_canvas.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "target_polling.h"

namespace brindel {
namespace {

using timeline::Millis;
using timeline::PhaseRun;
using timeline::QuietPolls;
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

const QColor kBackground(0xf4, 0xf4, 0xf4);

// The band a row's phases are drawn in, inside its box.
QRect BandOf(const timeline::Box& box) {
  const int gap = std::max(2, box.height / 12);
  return {box.x, box.y + gap, box.width, box.height - 2 * gap};
}

QRect CellOf(const timeline::DrawnRun& run, const QRect& band) {
  return {run.x0, band.y(), run.x1 - run.x0, band.height()};
}

// The pixels a cell's drawing touches: its outline lies on its far edges too.
QRect Touched(const QRect& cell) { return cell.adjusted(0, 0, 1, 1); }

// A word centred on a cell.
LabelPlace PlaceLabel(const QRect& cell, int textWidth, const QFontMetrics& metrics) {
  const int x = cell.x() + (cell.width() - textWidth) / 2;
  const int baseline = cell.y() + (cell.height() + metrics.ascent() - metrics.descent()) / 2;
  const int room = 2 + metrics.height() / 4;
  return {x, baseline,
          QRect(x - room, baseline - metrics.ascent() - room, textWidth + 2 * room, metrics.height() + 2 * room)};
}

// Words kept laid out; a session's words are a few hundred at most.
constexpr std::size_t kKeptLabels = 2048;

// The items of a list in time order whose end a pick takes: the newest are
// at the back, so only they are looked at when the pick wants recent ones.
template <typename Item, typename EndOf>
std::deque<Item> Picked(const std::deque<Item>& items, Millis from, EndOf endOf) {
  auto first = items.end();
  while (first != items.begin() && endOf(*(first - 1)) >= from) --first;
  return {first, items.end()};
}

}  // namespace

class TimelineCanvas::HeadView : public QWidget {
 public:
  explicit HeadView(TimelineCanvas& canvas) : QWidget(&canvas), m_canvas(canvas) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks go to the canvas
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const auto g = timeline::LayOutTimeline(m_canvas.width(), m_canvas.height());
    painter.setFont(m_canvas.FontFor(g.fontPixels));
    m_canvas.PaintHead(painter, {0, 0, width(), height()}, g.fontPixels);
  }

 private:
  TimelineCanvas& m_canvas;
};

TimelineCanvas::TimelineCanvas(const timeline::SessionTimeline& timeline, timeline::TimelineView& view, QWidget* parent)
    : QWidget(parent), m_live(timeline), m_timeline(timeline), m_view(view) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(400, 160);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Timeline"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers it all
  m_headView = new HeadView(*this);
}

void TimelineCanvas::SetCursors(std::optional<Millis> a, std::optional<Millis> b) {
  m_cursorA = a;
  m_cursorB = b;
  update();
  emit cursorsChanged();
}

Millis TimelineCanvas::TimeAt(int x) const {
  const auto g = timeline::LayOutTimeline(width(), height());
  return timeline::XToTime(x, DrawnRange(), SpanOf(g));
}

int TimelineCanvas::PlaceOf(Millis timeMs) const {
  const auto g = timeline::LayOutTimeline(width(), height());
  return timeline::TimeToX(timeMs, DrawnRange(), SpanOf(g));
}

Millis TimelineCanvas::DrawnStep() const {
  return std::max<Millis>(kTickPeriodMs, m_view.SpanMs() / 60 / kTickPeriodMs * kTickPeriodMs);
}

timeline::ViewRange TimelineCanvas::DrawnRange() const {
  const Millis liveEnd = m_timeline.LiveEndMs();
  if (!m_view.Following()) return m_view.Range(liveEnd);
  const Millis span = m_view.SpanMs();
  const Millis step = DrawnStep();
  const Millis end = (liveEnd + step - 1) / step * step;
  return {end - span, end};
}

void TimelineCanvas::Tick() {
  const auto g = timeline::LayOutTimeline(width(), height());
  FontFor(g.fontPixels);
  const SignalState head = m_live.Shown();
  if (head.lamp != m_shown.head.lamp || head.pedestrian != m_shown.head.pedestrian) m_headView->update();
  m_shown.head = head;
  const bool following = m_view.Following();
  // Following, the drawing waits for the next step of its range.
  const auto stepOf = [this](Millis liveEnd) { return (liveEnd + DrawnStep() - 1) / DrawnStep(); };
  if (following && m_shown.following && size() == m_shown.size && m_history &&
      stepOf(m_live.LiveEndMs()) == stepOf(m_timeline.LiveEndMs()))
    return;
  m_timeline = m_live;
  if (size() != m_shown.size || following != m_shown.following || (following && !m_history)) {
    update();
    return;
  }
  const auto range = DrawnRange();
  const timeline::Span span = SpanOf(g);
  const bool sameRange = range.startMs == m_shown.range.startMs && range.endMs == m_shown.range.endMs;
  const auto& statuses = m_timeline.Statuses();
  const auto& findings = m_timeline.Findings();
  const bool sameMarks = statuses.size() == m_shown.statuses && findings.size() == m_shown.findings;
  // Findings' frames, and paused the axis' words, reach past the drawing's
  // left edge: those repaint it all, when a finding is in view, was, or
  // comes or goes.
  const auto findingIn = [&](timeline::ViewRange shown) {
    return std::any_of(findings.begin(), findings.end(), [&](const auto& f) {
      return timeline::TimeToX(f.timeMs + f.durationMs, shown, span) >= span.left &&
             timeline::TimeToX(f.timeMs, shown, span) <= span.left + span.width;
    });
  };
  if (findings.size() != m_shown.findings || findingIn(range) || findingIn(m_shown.range) ||
      (!sameRange && !following)) {
    update();
    return;
  }
  // A step, a new mark, or marks drawn over the picture that may go into
  // it: the drawing beside the head, from the pixel a 2 pixel line at its
  // left edge reaches.
  const bool marksOver = following && !statuses.empty() && statuses.back().timeMs >= m_shown.marksUntilMs;
  if (!sameRange || !sameMarks || marksOver) {
    update(QRect(span.left - 1, 0, width() - span.left + 1, height()));
    return;
  }
  QRegion changed = LastingChange(g, range);
  // A quiet poll still lasting: from its start to the right edge, in the marks' row.
  const auto& quiet = m_timeline.Quiet();
  std::optional<Millis> quietFrom = m_shown.quietFromMs;
  if (!quiet.empty() && quiet.back().endMs >= m_timeline.LiveEndMs())
    quietFrom = std::min(quietFrom.value_or(quiet.back().startMs), quiet.back().startMs);
  if (quietFrom) {
    const int x = std::max(span.left, timeline::TimeToX(*quietFrom, range, span) - 2);
    changed += QRect(x, g.markRow.y, width() - x, g.markRow.height);
  }
  // As one rectangle: the drawing clipped to a rectangle takes the toolkit's
  // fast paths, which cost less than the pixels the rectangle adds.
  if (!changed.isEmpty()) update(changed.boundingRect());
}

const std::vector<TimelineCanvas::LastingCell>& TimelineCanvas::LastingCells(const timeline::TimelineGeometry& g,
                                                                             timeline::ViewRange range) const {
  const Millis liveEnd = m_timeline.LiveEndMs();
  // A tick's repaint asks again for what the tick asked.
  const auto backOf = [this](Row row) {
    const auto& runs = m_timeline.Runs(row);
    return runs.empty() ? std::array<Millis, 2>{-1, -1} : std::array<Millis, 2>{runs.back().startMs, runs.back().value};
  };
  const LastingKey key{liveEnd, range.startMs, range.endMs, size(), m_fontPixels, backOf(Row::Lamp), backOf(Row::Pedestrian)};
  if (m_lastingMemo && m_lastingMemo->first == key) return m_lastingMemo->second;
  std::vector<LastingCell> cells;
  const QFontMetrics metrics(m_font);
  const auto width = [this, &metrics](const std::string& text) { return WordWidth(metrics, text); };
  for (Row row : {Row::Lamp, Row::Pedestrian}) {
    const auto& runs = m_timeline.Runs(row);
    if (runs.empty() || runs.back().endMs < liveEnd) continue;
    const timeline::Box& box = row == Row::Lamp ? g.lampRow : g.pedestrianRow;
    const QRect band = BandOf(box);
    const std::deque<PhaseRun> last{runs.back()};
    for (const auto& run : timeline::LayOutRow(last, row, range, {box.x, box.width}, width, liveEnd)) {
      const QRect cell = CellOf(run, band);
      const std::optional<LabelPlace> place =
          run.label.empty() ? std::nullopt : std::optional(PlaceLabel(cell, WordWidth(metrics, run.label), metrics));
      cells.push_back({row, runs.back().startMs, cell, run.value, run.label, place});
    }
  }
  m_lastingMemo.emplace(key, std::move(cells));
  return m_lastingMemo->second;
}

QRegion TimelineCanvas::LastingChange(const timeline::TimelineGeometry& g, timeline::ViewRange range) const {
  QRegion changed;
  const std::vector<LastingCell>& now = LastingCells(g, range);
  const auto shownIn = [](const std::vector<LastingCell>& cells, Row row) -> const LastingCell* {
    for (const auto& cell : cells)
      if (cell.row == row) return &cell;
    return nullptr;
  };
  for (Row row : {Row::Lamp, Row::Pedestrian}) {
    const LastingCell* was = shownIn(m_shown.lasting, row);
    const LastingCell* is = shownIn(now, row);
    if (was != nullptr && is != nullptr && was->startMs == is->startMs) {
      // The same phase: nothing when it grew by less than a pixel and says
      // what it said; else its word, before and now, and its far edge where it grew.
      if (was->area == is->area && was->text == is->text && was->place == is->place) continue;
      for (const LastingCell* cell : {was, is})
        if (cell->place) changed += cell->place->box;
      const QRect wasTouched = Touched(was->area);
      const QRect isTouched = Touched(is->area);
      const int from = std::min(wasTouched.right(), isTouched.right()) - 1;
      const int to = std::max(wasTouched.right(), isTouched.right()) + 1;
      changed += QRect(from, isTouched.y(), to - from + 1, isTouched.height());
    } else {
      // It ended (drawn into the picture with its last word) or a new one began: both cells whole.
      QRect both;
      if (was != nullptr) both = both.united(Touched(was->area));
      if (is != nullptr) both = both.united(Touched(is->area));
      changed += both.adjusted(-2, 0, 2, 0);
    }
  }
  return changed;
}

const QFont& TimelineCanvas::FontFor(int pixels) {
  if (m_fontPixels != pixels) {
    m_font = font();
    m_font.setPixelSize(pixels);
    m_fontPixels = pixels;
  }
  return m_font;
}

void TimelineCanvas::DrawLabel(QPainter& painter, const LabelPlace& place, const QRect& inside,
                               const std::string& label, const QColor& fill) const {
  const qreal ratio = painter.device()->devicePixelRatioF();
  if (m_labelsFor != std::pair(m_fontPixels, ratio) || m_labels.size() >= kKeptLabels) {
    m_labels.clear();
    m_labelsFor = {m_fontPixels, ratio};
  }
  auto [it, added] = m_labels.try_emplace(label + '\t' + fill.name().toStdString());
  if (added) {
    QPixmap picture(place.box.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(fill);
    QPainter words(&picture);
    words.setFont(painter.font());
    words.setPen(TextOn(fill));
    words.drawText(QPoint(place.x - place.box.x(), place.baseline - place.box.y()), QString::fromStdString(label));
    it->second = std::move(picture);
  }
  // Only on the cell's fill: the room round the word may reach past it.
  const QRect target = place.box & inside;
  const QPoint from = target.topLeft() - place.box.topLeft();
  painter.drawPixmap(QRectF(target), it->second,
                     QRectF(from.x() * ratio, from.y() * ratio, target.width() * ratio, target.height() * ratio));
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
    m_view.ScrollBy(-steps * m_view.SpanMs() / 10, m_live.OldestMs(), m_live.LiveEndMs());
  }
  update();
  emit viewChanged();
}

void TimelineCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_headView->setGeometry(Rect(timeline::LayOutTimeline(width(), height()).head));
}

void TimelineCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const auto g = timeline::LayOutTimeline(width(), height());
  // Following live, the picture covers the span; only the sides are filled.
  if (m_view.Following()) {
    painter.fillRect(QRect(0, 0, g.lampRow.x, height()), kBackground);
    painter.fillRect(QRect(g.lampRow.x + g.lampRow.width + 1, 0, width(), height()), kBackground);
  } else {
    painter.fillRect(rect(), kBackground);
  }
  painter.setFont(FontFor(g.fontPixels));
  const auto range = DrawnRange();
  m_lastPaint = {};
  ++m_paints;
  for (const QRect& part : event->region()) m_lastPaint.area += part.width() * part.height();
  const QRegion region = event->region();
  m_cull = &region;
  if (m_view.Following()) PaintFollowing(painter, g, range);
  else PaintWhole(painter, g, range);
  PaintCursors(painter, g, range);
  m_cull = nullptr;
  const auto& quiet = m_timeline.Quiet();
  const Millis liveEnd = m_timeline.LiveEndMs();
  m_shown = {range,
             m_timeline.Statuses().size(),
             m_timeline.Findings().size(),
             size(),
             liveEnd,
             m_live.Shown(),
             m_view.Following(),
             m_history ? m_history->marksUntilMs : 0,
             LastingCells(g, range),
             !quiet.empty() && quiet.back().endMs >= liveEnd ? std::optional<Millis>(quiet.back().startMs)
                                                              : std::nullopt};
}

void TimelineCanvas::PaintWhole(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) {
  m_history.reset();
  m_lastPaint.whole = true;
  const Pick all{std::numeric_limits<Millis>::min(), std::numeric_limits<Millis>::max(), false};
  PaintBands(painter, g);
  PaintRow(painter, Row::Lamp, g.lampRow, range, all);
  PaintRow(painter, Row::Pedestrian, g.pedestrianRow, range, all);
  PaintQuiet(painter, g, range, all);
  WordLines words = FreshLines(SpanOf(g));
  PaintStatuses(painter, g, range, all, words);
  PaintFindings(painter, g, range, words);
  PaintAxis(painter, g, range);
}

timeline::ViewRange TimelineCanvas::HistoryRange() const {
  return {m_history->anchorMs, m_history->anchorMs + 2 * m_history->spanMs};
}

timeline::TimelineGeometry TimelineCanvas::HistoryGeometry(const timeline::TimelineGeometry& g) const {
  timeline::TimelineGeometry inPicture = g;
  for (timeline::Box* box : {&inPicture.lampRow, &inPicture.pedestrianRow, &inPicture.markRow, &inPicture.axis}) {
    box->x = 0;
    box->width = 2 * g.lampRow.width;
  }
  return inPicture;
}

void TimelineCanvas::BuildHistory(const timeline::TimelineGeometry& g, timeline::ViewRange range) {
  // The picture is drawn whole, whatever part of the widget is repainted.
  const QRegion* cull = std::exchange(m_cull, nullptr);
  m_history.emplace();
  m_history->size = size();
  m_history->spanMs = range.endMs - range.startMs;
  m_history->anchorMs = range.startMs;
  // What ended before the picture's edge is never in it.
  m_history->drawnUntilMs = range.startMs;
  m_history->marksUntilMs = range.startMs;
  const auto inPicture = HistoryGeometry(g);
  m_history->words = FreshLines(SpanOf(inPicture));
  const qreal ratio = devicePixelRatioF();
  m_history->picture = QPixmap(QSize(2 * g.lampRow.width, height()) * ratio);
  m_history->picture.setDevicePixelRatio(ratio);
  m_history->picture.fill(kBackground);
  QPainter painter(&m_history->picture);
  painter.setFont(FontFor(g.fontPixels));
  PaintBands(painter, inPicture);
  // The axis is the same whatever happens: drawn ahead for the whole picture.
  PaintAxis(painter, inPicture, HistoryRange());
  m_lastPaint.whole = true;
  m_cull = cull;
}

void TimelineCanvas::ExtendHistory(const timeline::TimelineGeometry& g) {
  History& history = *m_history;
  const Millis liveEnd = m_timeline.LiveEndMs();
  // Status marks go in once no lasting phase or quiet poll is drawn over them.
  Millis lastingFrom = liveEnd;
  for (Row row : {Row::Lamp, Row::Pedestrian}) {
    const auto& runs = m_timeline.Runs(row);
    if (!runs.empty() && runs.back().endMs >= liveEnd) lastingFrom = std::min(lastingFrom, runs.back().startMs);
  }
  const auto& quiet = m_timeline.Quiet();
  if (!quiet.empty() && quiet.back().endMs >= liveEnd) lastingFrom = std::min(lastingFrom, quiet.back().startMs);
  const Pick ended{history.drawnUntilMs, liveEnd, false};
  const Pick marks{history.marksUntilMs, lastingFrom, false};
  if (liveEnd <= history.drawnUntilMs && lastingFrom <= history.marksUntilMs) return;
  const auto inPicture = HistoryGeometry(g);
  const auto range = HistoryRange();
  const QRegion* cull = std::exchange(m_cull, nullptr);
  QPainter painter(&history.picture);
  painter.setFont(FontFor(g.fontPixels));
  m_lastPaint.endedIntoHistory += PaintRow(painter, Row::Lamp, inPicture.lampRow, range, ended);
  m_lastPaint.endedIntoHistory += PaintRow(painter, Row::Pedestrian, inPicture.pedestrianRow, range, ended);
  m_lastPaint.endedIntoHistory += PaintQuiet(painter, inPicture, range, ended);
  m_lastPaint.endedIntoHistory += PaintStatuses(painter, inPicture, range, marks, history.words);
  history.drawnUntilMs = std::max(history.drawnUntilMs, liveEnd);
  history.marksUntilMs = std::max(history.marksUntilMs, lastingFrom);
  m_cull = cull;
}

void TimelineCanvas::PaintFollowing(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) {
  const Millis spanMs = range.endMs - range.startMs;
  if (!m_history || m_history->size != size() || m_history->spanMs != spanMs ||
      m_history->picture.devicePixelRatio() != devicePixelRatioF() ||
      range.endMs > m_history->anchorMs + 2 * spanMs || range.startMs < m_history->anchorMs) {
    BuildHistory(g, range);
  }
  ExtendHistory(g);
  // The picture's part under the view, then what still lasts over it.
  const timeline::Span span = SpanOf(g);
  const int from = timeline::TimeToX(range.startMs, HistoryRange(), SpanOf(HistoryGeometry(g)));
  const qreal ratio = m_history->picture.devicePixelRatio();
  painter.drawPixmap(QRectF(span.left, 0, span.width + 1, height()), m_history->picture,
                     QRectF(from * ratio, 0, (span.width + 1) * ratio, height() * ratio));
  const Millis liveEnd = m_timeline.LiveEndMs();
  const Pick lasting{liveEnd, liveEnd, true};
  m_lastPaint.leftEdge = PaintLeftEdge(painter, g, range);
  m_lastPaint.lasting += PaintLasting(painter, g, range);
  m_lastPaint.lasting += PaintQuiet(painter, g, range, lasting);
  WordLines words = m_history->words;
  for (int& end : words.end) end -= from - span.left;  // from the picture's place to the window's
  m_lastPaint.lasting += PaintStatuses(painter, g, range, {0, m_history->marksUntilMs, true}, words);
  words = FreshLines(span);
  PaintFindings(painter, g, range, words);
}

int TimelineCanvas::WordWidth(const QFontMetrics& metrics, const std::string& text) const {
  const int fontPixels = m_fontPixels;  // the font every part of the drawing is in
  if (m_advancesFor != fontPixels) {
    for (std::size_t c = 0; c < m_advances.size(); ++c) m_advances[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
    m_advancesFor = fontPixels;
  }
  int width = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    width += code < m_advances.size() ? m_advances[code] : m_advances['M'];
  }
  return width;
}

void TimelineCanvas::PaintHead(QPainter& painter, const timeline::Box& box, int fontPixels) {
  // Each thing it shows drawn once for the size (the round lamps are
  // smoothed, which costs), then only copied.
  const SignalState shown = m_live.Shown();
  const QSize size(box.width, box.height);
  const qreal ratio = devicePixelRatioF();
  std::erase_if(m_heads, [&](const DrawnHead& head) {
    return head.size != size || head.fontPixels != fontPixels || head.picture.devicePixelRatio() != ratio;
  });
  auto head = std::find_if(m_heads.begin(), m_heads.end(), [&](const DrawnHead& drawn) {
    return drawn.shown.lamp == shown.lamp && drawn.shown.pedestrian == shown.pedestrian;
  });
  if (head == m_heads.end()) {
    head = m_heads.insert(m_heads.end(), DrawnHead{QPixmap(size * ratio), shown, size, fontPixels});
    head->picture.setDevicePixelRatio(ratio);
    head->picture.fill(kBackground);
    QPainter headPainter(&head->picture);
    headPainter.setFont(painter.font());
    DrawHead(headPainter, {0, 0, box.width, box.height}, fontPixels);
  }
  painter.drawPixmap(box.x, box.y, head->picture);
}

void TimelineCanvas::DrawHead(QPainter& painter, const timeline::Box& box, int fontPixels) const {
  const SignalState shown = m_live.Shown();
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

int TimelineCanvas::PaintLeftEdge(QPainter& painter, const timeline::TimelineGeometry& g,
                                  timeline::ViewRange range) const {
  const Millis liveEnd = m_timeline.LiveEndMs();
  Millis coveredUntil = range.startMs;
  int drawn = 0;
  for (Row row : {Row::Lamp, Row::Pedestrian}) {
    const auto& runs = m_timeline.Runs(row);
    const auto at = std::lower_bound(runs.begin(), runs.end(), range.startMs,
                                     [](const PhaseRun& run, Millis start) { return run.endMs <= start; });
    if (at == runs.end() || at->startMs >= range.startMs || at->endMs >= liveEnd) continue;
    const std::deque<PhaseRun> edge{*at};
    drawn += PaintRuns(painter, row, row == Row::Lamp ? g.lampRow : g.pedestrianRow, range, edge, false);
    coveredUntil = std::max(coveredUntil, at->endMs);
  }
  // The status lines it covered, drawn again; their words lie below it.
  painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 2, Qt::DashLine));
  const timeline::Span span = SpanOf(g);
  for (const auto& status : m_timeline.Statuses()) {
    if (status.timeMs < range.startMs || status.timeMs > coveredUntil) continue;
    const int x = timeline::TimeToX(status.timeMs, range, span);
    painter.drawLine(x, g.lampRow.y, x, g.markRow.y + g.markRow.height - 1);
  }
  return drawn;
}

void TimelineCanvas::PaintBands(QPainter& painter, const timeline::TimelineGeometry& g) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
  for (const timeline::Box& box : {g.lampRow, g.pedestrianRow}) painter.drawRect(BandOf(box));
}

int TimelineCanvas::PaintRow(QPainter& painter, Row row, const timeline::Box& box, timeline::ViewRange range,
                             Pick pick) const {
  const auto endOf = [](const PhaseRun& run) { return run.endMs; };
  const bool withLasting = pick.lasting || pick.endedBefore > m_timeline.LiveEndMs();
  std::deque<PhaseRun> picked =
      Picked(m_timeline.Runs(row), pick.lasting ? pick.endedBefore : pick.endedFrom, endOf);
  // The lasting one is not laid out for nothing.
  if (!withLasting && !picked.empty() && picked.back().endMs >= m_timeline.LiveEndMs()) picked.pop_back();
  if (picked.empty()) return 0;
  return PaintRuns(painter, row, box, range, picked, withLasting);
}

int TimelineCanvas::PaintRuns(QPainter& painter, Row row, const timeline::Box& box, timeline::ViewRange range,
                              const std::deque<PhaseRun>& runs, bool withLasting) const {
  const QFontMetrics metrics(painter.font());
  const auto width = [this, &metrics](const std::string& text) { return WordWidth(metrics, text); };
  const QRect band = BandOf(box);
  int drawn = 0;
  for (const auto& run : timeline::LayOutRow(runs, row, range, {box.x, box.width}, width, m_timeline.LiveEndMs())) {
    if (run.open && !withLasting) continue;  // drawn over the picture, tick by tick
    const QRect cell = CellOf(run, band);
    // Centred by hand: drawing at a point skips the text layout a rectangle needs.
    const std::optional<LabelPlace> label =
        run.label.empty() ? std::nullopt : std::optional(PlaceLabel(cell, WordWidth(metrics, run.label), metrics));
    drawn += DrawCell(painter, row, cell, run.value, run.label, label);
  }
  return drawn;
}

bool TimelineCanvas::DrawCell(QPainter& painter, Row row, const QRect& cell, int value, const std::string& text,
                              const std::optional<LabelPlace>& label) const {
  if (Culled(label ? Touched(cell).united(label->box) : Touched(cell))) return false;
  const QColor fill = row == Row::Lamp ? LampColour(value) : PedestrianColour(value);
  // Its fill framed by a line of the background, as rectangles filled
  // (stroking the frame costs some twenty times as much), and only where
  // the widget is repainted (a lasting phase is wide, its change small).
  const auto fillPart = [&](const QRect& part, const QColor& colour) {
    if (m_cull == nullptr) painter.fillRect(part, colour);
    else
      for (const QRect& piece : *m_cull & part) painter.fillRect(piece, colour);
  };
  const QRect inside = cell.adjusted(1, 1, 0, 0);
  fillPart(Touched(cell), kBackground);
  fillPart(inside, fill);
  if (label) DrawLabel(painter, *label, inside, text, fill);
  return true;
}

int TimelineCanvas::PaintLasting(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range) const {
  int drawn = 0;
  for (const LastingCell& lasting : LastingCells(g, range))
    drawn += DrawCell(painter, lasting.row, lasting.area, lasting.value, lasting.text, lasting.place);
  return drawn;
}

int TimelineCanvas::PaintQuiet(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range,
                               Pick pick) const {
  const timeline::Span span = SpanOf(g);
  const QRect marks = Rect(g.markRow);
  // Polls without a code: grey ticks under the rows, and what they brought.
  painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
  int drawn = 0;
  const auto endOf = [](const QuietPolls& quiet) { return quiet.endMs; };
  for (const auto& quiet : Picked(m_timeline.Quiet(), pick.lasting ? pick.endedBefore : pick.endedFrom, endOf)) {
    if (!pick.Takes(quiet.endMs)) continue;
    if (quiet.endMs <= range.startMs || quiet.startMs >= range.endMs) continue;
    const int x0 = std::max(span.left, timeline::TimeToX(quiet.startMs, range, span));
    const int x1 = std::min(span.left + span.width, timeline::TimeToX(quiet.endMs, range, span));
    painter.fillRect(QRect(x0, marks.y(), std::max(1, x1 - x0), marks.height() / 4), QColor(0x90, 0x90, 0x90));
    const QRect word(x0, marks.y() + marks.height() / 4, x1 - x0, marks.height() / 3);
    if (x1 - x0 > WordWidth(painter.fontMetrics(), "no code") + 4 && !Culled(word))
      painter.drawText(word, Qt::AlignCenter, quiet.bytes ? QStringLiteral("not a code") : QStringLiteral("no code"));
    ++drawn;
  }
  return drawn;
}

namespace {

// Words in three lines under the quiet polls: faults, warnings, status
// changes; a word that would write over the one before on its line is left
// out (RUN, then "responding" a tick later).
// Nothing is drawn outside cull (the part of the widget repainted), where given.
template <typename Lines>
void WriteWord(QPainter& painter, const timeline::TimelineGeometry& g, Lines& lines, int lineIndex, int x,
               const QString& word, const QRegion* cull) {
  const QRect marks = Rect(g.markRow);
  const int line = marks.height() * 4 / 15;
  const int top = marks.y() + marks.height() / 5;
  if (x <= lines.end[lineIndex]) return;
  const QRect box(x + 3, top + lineIndex * line, g.lampRow.width, line);
  if (cull == nullptr || cull->intersects(box)) painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, word);
  lines.end[lineIndex] = x + 3 + painter.fontMetrics().horizontalAdvance(word) + 6;
}

}  // namespace

int TimelineCanvas::PaintStatuses(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range,
                                  Pick pick, WordLines& words) const {
  const timeline::Span span = SpanOf(g);
  const QRect marks = Rect(g.markRow);
  int drawn = 0;
  const auto timeOf = [](const timeline::StatusMark& status) { return status.timeMs; };
  for (const auto& status : Picked(m_timeline.Statuses(), pick.lasting ? pick.endedBefore : pick.endedFrom, timeOf)) {
    if (!pick.Takes(status.timeMs)) continue;
    const int x = timeline::TimeToX(status.timeMs, range, span);
    if (x < span.left || x > span.left + span.width) continue;
    painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 2, Qt::DashLine));
    painter.drawLine(x, g.lampRow.y, x, marks.bottom());
    painter.setPen(QColor(0x20, 0x40, 0x90));
    WriteWord(painter, g, words, 2, x, QString::fromStdString(timeline::StatusWord(status.text)), m_cull);
    ++drawn;
  }
  return drawn;
}

void TimelineCanvas::PaintFindings(QPainter& painter, const timeline::TimelineGeometry& g, timeline::ViewRange range,
                                   WordLines& words) const {
  const timeline::Span span = SpanOf(g);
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
    WriteWord(painter, g, words, fault ? 0 : 1, std::max(x0, span.left),
              (fault ? QStringLiteral("fault ") : QStringLiteral("warning ")) +
                  QString::fromUtf8(std::string(checker::RuleOf(finding.finding.rule).code).c_str()),
              m_cull);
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
    const QRect word(x + 3, g.lampRow.y, 40, g.fontPixels + 4);
    if (!Culled(word)) painter.drawText(word, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(name));
  }
}

}  // namespace brindel
