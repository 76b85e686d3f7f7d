// The progress window of programming the board on Windows: what it does now,
// a progress bar, the result and one button (Cancel, then Close). Modal to
// its owner, or alone for --program-board; a timer drives the job, so the
// owner keeps painting while the dialog manager's loop runs.
#pragma once

#include <windows.h>

#include <memory>

#include "board_job.h"

namespace brindel::win32 {

class CProgramBoardDlg {
 public:
  // owner: the main window, or nullptr to run alone (with a task-bar button).
  CProgramBoardDlg(std::unique_ptr<BoardJob> job, HWND owner);
  CProgramBoardDlg(const CProgramBoardDlg&) = delete;
  CProgramBoardDlg& operator=(const CProgramBoardDlg&) = delete;

  // Runs until closed; returns the exit status: 0 only once the read-back matched.
  int DoModal();

  // Control IDs, for whoever looks at the window from outside.
  static constexpr int kDoingId = 1001;
  static constexpr int kProgressId = 1002;
  static constexpr int kResultId = 1003;
  static constexpr int kButtonId = IDCANCEL;  // Esc presses it too

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnTimer();
  void OnButton();
  void ShowView();

  ProgramBoardRun m_run;
  HWND m_owner;
  HWND m_hWnd = nullptr;
};

}  // namespace brindel::win32
