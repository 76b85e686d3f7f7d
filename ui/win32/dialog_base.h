// A modal dialog from an in-memory template, with a static message map per
// class: the thin part of the platform's dialog class that this program needs.
#pragma once

#include <windows.h>

#include <span>

#include "dialog_template.h"

namespace brindel::win32 {

class CDialog;

// One message (or, for WM_COMMAND, one control's notification) and its handler.
// The handler's result is what the message returns.
struct MessageMapEntry {
  UINT message;
  int controlId;      // WM_COMMAND only: the control that sent it
  UINT notifyCode;    // WM_COMMAND only: BN_CLICKED, CBN_SELCHANGE, ...
  LRESULT (*handler)(CDialog& dlg, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
  const MessageMap* base;  // consulted when no entry here matches
  std::span<const MessageMapEntry> entries;
};

class CDialog {
 public:
  explicit CDialog(const DialogTemplate& dialog, HWND parent = nullptr);
  virtual ~CDialog() = default;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog until EndDialog; returns its result (IDOK, IDCANCEL), or -1
  // when the window could not be created.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);

  // Pushes the members into the controls (false) or reads them back (true).
  void UpdateData(bool saveAndValidate);

  [[nodiscard]] HWND GetSafeHwnd() const { return m_hWnd; }
  [[nodiscard]] HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

 protected:
  virtual const MessageMap* GetMessageMap() const { return &kMessageMap; }
  static const MessageMap kMessageMap;  // empty: the dialog manager's own handling
  virtual void DoDataExchange(bool /*saveAndValidate*/) {}
  // Fills the template's list controls and pushes the members once.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  // The window's own processing of the current message (the dialog manager's).
  LRESULT Default();

  HWND m_hWnd = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void CenterIfNotMoved(const RECT& before);

  const DialogTemplate& m_template;
  HWND m_hParent;
  // The message being handled, for Default().
  UINT m_nMessage = 0;
  WPARAM m_wParam = 0;
  LPARAM m_lParam = 0;
};

}  // namespace brindel::win32
