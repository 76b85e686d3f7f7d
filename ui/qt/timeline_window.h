// The second window, "Timeline and checks": the timeline drawn from the
// session the main window polls, following live or paused and scrolled back,
// two cursors that measure time, the checker's findings as they come (a click
// goes there), the profile and thresholds, and saving the session as CSV and
// the timeline as PNG.
#pragma once

#include <QPointer>
#include <QWidget>

#include "lesson_session.h"
#include "timeline_layout.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace brindel {

class TimelineCanvas;

// The session since RUN written to path as CSV; false (and a box on parent) if it cannot.
bool SaveSessionCsv(QWidget* parent, const timeline::LessonSession& session, const QString& path);
// Asks where, then saves; the main window's menu and the timeline window both.
void ChooseAndSaveSession(QWidget* parent, const timeline::LessonSession& session);

class TimelineWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineWindow(timeline::LessonSession& session, QWidget* parent = nullptr);
  ~TimelineWindow() override;
  TimelineWindow(const TimelineWindow&) = delete;
  TimelineWindow& operator=(const TimelineWindow&) = delete;

  [[nodiscard]] TimelineCanvas* Canvas() const { return m_canvas; }
  [[nodiscard]] QListWidget* FindingsList() const { return m_findings; }
  [[nodiscard]] const timeline::TimelineView& View() const { return m_view; }
  [[nodiscard]] QLabel* CursorLabel() const { return m_cursorText; }

  // Live or paused (Space).
  void TogglePause();
  // The findings' list item at index: the view goes there.
  void GoToFinding(int index);
  // Writes the session's CSV and the drawing's PNG; false (and a box) if it cannot.
  bool SaveCsv(const QString& path);
  bool SavePng(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();
  void ApplyThresholds();
  void ShowProfile(int index);
  void OnSaveCsv();
  void OnSavePng();

  timeline::LessonSession& m_session;
  timeline::TimelineView m_view;
  TimelineCanvas* m_canvas = nullptr;
  QListWidget* m_findings = nullptr;
  QLabel* m_cursorText = nullptr;
  QPushButton* m_pause = nullptr;
  QComboBox* m_profile = nullptr;
  QDoubleSpinBox* m_timeScale = nullptr;
  std::vector<QDoubleSpinBox*> m_thresholds;
  std::size_t m_findingsShown = 0;
  bool m_filling = false;  // the spin boxes are being set from a profile
};

}  // namespace brindel
