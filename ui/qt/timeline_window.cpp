/*
 * Lets the user browse a lesson session's timeline, judge it against adjustable limits and save it
 * as CSV or PNG. The window and its canvas work on one shared view: buttons and keys change the
 * view and then call Refresh, and the canvas signals its own changes back so that Refresh runs for
 * them too. The session's change callback leads to Refresh as well, which adds new findings to the
 * list and ticks the canvas. Limits travel the other way, from the profile through the boxes into
 * the session's settings.
 */
#include "timeline_window.h"

#include <fstream>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "threshold_fields.h"
#include "timeline_canvas.h"
#include "window_menu.h"

namespace brindel {
namespace {

using timeline::Millis;

using timeline::kThresholdFields;
using timeline::ThresholdField;

// The length is passed along because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TimelineWindow::TimelineWindow(timeline::LessonSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session) {
  setWindowTitle(Text(kTimelineCaption));
  // Closing only hides the window, so the session's callback goes on reaching it and the findings
  // list stays current until it is shown again.
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* buttons = new QHBoxLayout;
  m_pause = new QPushButton(QStringLiteral("Pause"), this);
  m_pause->setToolTip(QStringLiteral("Pause or follow live (Space)"));
  auto* back = new QPushButton(QStringLiteral("\u25C0 Back"), this);
  back->setToolTip(QStringLiteral("Back in time (Left, or the mouse wheel)"));
  auto* forward = new QPushButton(QStringLiteral("Forward \u25B6"), this);
  forward->setToolTip(QStringLiteral("Forward in time (Right)"));
  auto* zoomIn = new QPushButton(QStringLiteral("Zoom in"), this);
  zoomIn->setToolTip(QStringLiteral("Show less time (+, or Ctrl and the wheel)"));
  auto* zoomOut = new QPushButton(QStringLiteral("Zoom out"), this);
  zoomOut->setToolTip(QStringLiteral("Show more time (-)"));
  auto* saveCsv = new QPushButton(QStringLiteral("Save session as CSV\u2026"), this);
  auto* savePng = new QPushButton(QStringLiteral("Save timeline as PNG\u2026"), this);
  for (QPushButton* button : {m_pause, back, forward, zoomIn, zoomOut}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(saveCsv);
  buttons->addWidget(savePng);

  m_canvas = new TimelineCanvas(m_session.Timeline(), m_view, this);
  m_cursorText = new QLabel(QStringLiteral("Click the timeline to set cursor A, then B, to measure the time between."), this);

  m_findings = new QListWidget(this);
  m_findings->setAccessibleName(QStringLiteral("Findings"));

  auto* settings = new QFormLayout;
  m_profile = new QComboBox(this);
  for (const auto& profile : checker::kProfiles) m_profile->addItem(Text(profile.title));
  settings->addRow(QStringLiteral("Profile"), m_profile);
  m_timeScale = new QDoubleSpinBox(this);
  m_timeScale->setRange(0.1, 1000);
  m_timeScale->setDecimals(1);
  // Set before valueChanged is connected below, so filling in the session's own scale does not
  // send settings back to it.
  m_timeScale->setValue(m_session.Settings().timeScale);
  m_timeScale->setToolTip(QStringLiteral("The board runs a real cycle this many times faster"));
  settings->addRow(QStringLiteral("Time scale"), m_timeScale);
  // Boxes are added in the order of kThresholdFields; ShowProfile and ApplyThresholds pair box i
  // with field i, so the two must stay parallel. The special text stands for the minimum, so a
  // limit of 0 reads "off".
  for (const ThresholdField& field : kThresholdFields) {
    auto* box = new QDoubleSpinBox(this);
    box->setRange(0, 600);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" s"));
    box->setSpecialValueText(QStringLiteral("off"));
    settings->addRow(QString::fromLatin1(field.label), box);
    m_thresholds.push_back(box);
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { ApplyThresholds(); });
  }
  auto* settingsBox = new QWidget(this);
  settingsBox->setLayout(settings);

  auto* lower = new QHBoxLayout;
  lower->addWidget(m_findings, 3);
  lower->addWidget(settingsBox, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_canvas, 3);
  layout->addWidget(m_cursorText);
  layout->addLayout(lower, 1);

  connect(m_pause, &QPushButton::clicked, this, [this] { TogglePause(); });
  // Half the visible span per press: a view of 60 s moves by 30 s, leaving the other half on
  // screen for orientation. The arrow keys take a tenth, 6 s.
  connect(back, &QPushButton::clicked, this, [this] {
    m_view.ScrollBy(-m_view.SpanMs() / 2, m_session.Timeline().OldestMs(), m_session.Timeline().LiveEndMs());
    Refresh();
  });
  connect(forward, &QPushButton::clicked, this, [this] {
    m_view.ScrollBy(m_view.SpanMs() / 2, m_session.Timeline().OldestMs(), m_session.Timeline().LiveEndMs());
    Refresh();
  });
  connect(zoomIn, &QPushButton::clicked, this, [this] {
    m_view.Zoom(0.5);
    Refresh();
  });
  connect(zoomOut, &QPushButton::clicked, this, [this] {
    m_view.Zoom(2.0);
    Refresh();
  });
  connect(saveCsv, &QPushButton::clicked, this, [this] { OnSaveCsv(); });
  connect(savePng, &QPushButton::clicked, this, [this] { OnSavePng(); });
  // The row is used as the index into the session's findings, so the list must keep their order,
  // one row each. Activation covers the keyboard, the click covers the mouse.
  connect(m_findings, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { GoToFinding(m_findings->row(item)); });
  connect(m_findings, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { GoToFinding(m_findings->row(item)); });
  connect(m_profile, &QComboBox::currentIndexChanged, this, [this](int index) { ShowProfile(index); });
  connect(m_timeScale, &QDoubleSpinBox::valueChanged, this, [this] { ApplyThresholds(); });
  connect(m_canvas, &TimelineCanvas::cursorsChanged, this, [this] {
    const auto a = m_canvas->CursorA();
    const auto b = m_canvas->CursorB();
    if (a && b) m_cursorText->setText(Text(timeline::CursorText(*a, *b)));
    else if (a) m_cursorText->setText(QStringLiteral("Cursor A set; click again for cursor B."));
  });
  connect(m_canvas, &TimelineCanvas::viewChanged, this, [this] { Refresh(); });

  // Which profile the session's thresholds are.
  int current = 0;
  // Compares two of the limits; if several profiles match, the last wins, and if none does, the
  // first profile stays chosen.
  for (std::size_t i = 0; i < checker::kProfiles.size(); ++i)
    if (checker::kProfiles[i].thresholds.amberMs == m_session.Settings().thresholds.amberMs &&
        checker::kProfiles[i].thresholds.greenMs == m_session.Settings().thresholds.greenMs)
      current = static_cast<int>(i);
  m_profile->setCurrentIndex(current);
  // Called outright because setCurrentIndex emits nothing when the index is already current, as it
  // is for 0 once the items were added.
  ShowProfile(current);
  // Registered after every widget exists, since Refresh touches the list, the button and the
  // canvas.
  m_session.SetChanged([this] { Refresh(); });
  resize(1000, 560);
  Refresh();
}

// The session outlives the window (the main window holds both, the window last).
TimelineWindow::~TimelineWindow() { m_session.SetChanged({}); }

void TimelineWindow::ShowProfile(int index) {
  if (index < 0 || index >= static_cast<int>(checker::kProfiles.size())) return;
  const checker::Thresholds& limits = checker::kProfiles[static_cast<std::size_t>(index)].thresholds;
  m_filling = true;
  for (std::size_t i = 0; i < m_thresholds.size(); ++i)
    m_thresholds[i]->setValue(static_cast<double>(limits.*kThresholdFields[i].member) / 1000.0);
  m_filling = false;
  ApplyThresholds();
}

void TimelineWindow::ApplyThresholds() {
  if (m_filling) return;
  // Starts from the session's present settings so that whatever this window has no control for is
  // kept; likewise, limits without a box come from the chosen profile.
  checker::CheckerSettings settings = m_session.Settings();
  settings.thresholds = checker::kProfiles[static_cast<std::size_t>(std::max(0, m_profile->currentIndex()))].thresholds;
  // The cast cuts off the fraction, so half a millisecond is added first: a product a hair under
  // 2300 would otherwise become 2299.
  for (std::size_t i = 0; i < m_thresholds.size(); ++i)
    settings.thresholds.*kThresholdFields[i].member = static_cast<Millis>(m_thresholds[i]->value() * 1000.0 + 0.5);
  settings.timeScale = m_timeScale->value();
  // Emptied before the settings go in, because Refresh compares only counts: a new set of findings
  // at least as long as the old would pass for the old one with additions.
  m_findingsShown = 0;
  m_findings->clear();
  m_session.SetSettings(settings);
}

// Brings the window up to date cheaply enough to run at every change: with 3 findings listed and 5
// in the session, only indexes 3 and 4 are added. Fewer findings than listed means the set was
// replaced, so the list starts over.
void TimelineWindow::Refresh() {
  const auto& findings = m_session.Timeline().Findings();
  if (findings.size() < m_findingsShown) {
    m_findings->clear();
    m_findingsShown = 0;
  }
  for (; m_findingsShown < findings.size(); ++m_findingsShown) {
    const auto& finding = findings[m_findingsShown].finding;
    auto* item = new QListWidgetItem(
        (finding.severity == checker::Severity::Fault ? QStringLiteral("fault: ") : QStringLiteral("warning: ")) +
        QString::fromStdString(finding.sentence));
    item->setForeground(finding.severity == checker::Severity::Fault ? QColor(0xb0, 0x00, 0x20) : QColor(0x80, 0x50, 0x00));
    m_findings->addItem(item);
  }
  m_pause->setText(m_view.Following() ? QStringLiteral("Pause") : QStringLiteral("Follow live"));
  // A hidden window skips the drawing work but has still taken in the findings above.
  if (isVisible()) m_canvas->Tick();
}

// Following live, the drawn end moves in steps and can differ from the session's latest time;
// pausing at the drawn end keeps the picture from jumping.
void TimelineWindow::TogglePause() {
  // Paused where it is drawn.
  if (m_view.Following()) m_view.Pause(m_canvas->DrawnRange().endMs);
  else m_view.Follow();
  Refresh();
}

void TimelineWindow::GoToFinding(int index) {
  // Qualified, since the plain name would find this member function instead. An empty result
  // leaves the cursors and the display as they are.
  const auto cursors = timeline::GoToFinding(m_view, m_session.Timeline(), index);
  if (!cursors) return;
  m_canvas->SetCursors(cursors->aMs, cursors->bMs);
  Refresh();
}

void TimelineWindow::keyPressEvent(QKeyEvent* event) {
  const auto& kept = m_session.Timeline();
  switch (event->key()) {
    case Qt::Key_Space: TogglePause(); break;
    case Qt::Key_Left: m_view.ScrollBy(-m_view.SpanMs() / 10, kept.OldestMs(), kept.LiveEndMs()); break;
    case Qt::Key_Right: m_view.ScrollBy(m_view.SpanMs() / 10, kept.OldestMs(), kept.LiveEndMs()); break;
    case Qt::Key_Plus:
    // On many keyboards plus shares its key with equals, so zooming in works without Shift.
    case Qt::Key_Equal: m_view.Zoom(0.5); break;
    case Qt::Key_Minus: m_view.Zoom(2.0); break;
    // Other keys go to the base class, which lets them travel on to a parent, and nothing is
    // refreshed.
    default: QWidget::keyPressEvent(event); return;
  }
  Refresh();
}

bool SaveSessionCsv(QWidget* parent, const timeline::LessonSession& session, const QString& path) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  if (out) session.WriteCsv(out);
  // Closing writes out what is still buffered and marks the stream failed if that fails, so the
  // check has to come after it; a full disk may show up only here. An open that failed ends in the
  // same message.
  out.close();
  if (out) return true;
  QMessageBox::warning(parent, Text(kSaveSessionCaption), QStringLiteral("The session could not be saved to %1.").arg(path));
  return false;
}

void ChooseAndSaveSession(QWidget* parent, const timeline::LessonSession& session) {
  const QString path = QFileDialog::getSaveFileName(parent, Text(kSaveSessionCaption), Text(kSessionFileName),
                                                    QStringLiteral("CSV (*.csv)"));
  // An empty path means the dialog was cancelled. The result can be dropped because a failure has
  // already been reported to the user.
  if (!path.isEmpty()) SaveSessionCsv(parent, session, path);
}

bool TimelineWindow::SaveCsv(const QString& path) { return SaveSessionCsv(this, m_session, path); }

bool TimelineWindow::SavePng(const QString& path) {
  // Saves the canvas as it looks now, at its present size and time range, head included. The
  // format is fixed to PNG whatever the file name ends in.
  if (m_canvas->grab().save(path, "PNG")) return true;
  QMessageBox::warning(this, Text(kTimelineCaption), QStringLiteral("The timeline could not be saved to %1.").arg(path));
  return false;
}

void TimelineWindow::OnSaveCsv() { ChooseAndSaveSession(this, m_session); }

void TimelineWindow::OnSavePng() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save timeline as PNG"),
                                                    QStringLiteral("brindel-timeline.png"), QStringLiteral("PNG (*.png)"));
  if (!path.isEmpty()) SavePng(path);
}

}  // namespace brindel
