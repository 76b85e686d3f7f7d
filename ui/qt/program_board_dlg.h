// The progress window of programming the board: what it does now, a bar, the
// result, and one button that cancels and, at the end, closes. Modal to its
// parent; a timer drives the job, so both windows keep painting and answering.
#pragma once

#include <memory>

#include <QDialog>
#include <QTimer>

#include "board_job.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace brindel {

class CProgramBoardDlg : public QDialog {
  Q_OBJECT

 public:
  CProgramBoardDlg(std::unique_ptr<BoardJob> job, QWidget* parent = nullptr);

  // 0 only once the read-back matched.
  [[nodiscard]] int ExitStatus() const { return m_run.ExitStatus(); }
  [[nodiscard]] const BoardJobView& View() const { return m_run.View(); }

  QLabel* m_staticDoing = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_staticResult = nullptr;
  QPushButton* m_button = nullptr;

  // Esc and the caption's close box press the button: cancel first, close at the end.
  void reject() override;

 private:
  void OnTimer();
  void OnButton();
  void ShowView();

  ProgramBoardRun m_run;
  QTimer m_stepTimer;
};

}  // namespace brindel
