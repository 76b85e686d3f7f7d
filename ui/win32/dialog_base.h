// A modal dialog from an in-memory template, with a static message map per
// class: the thin part of the platform's dialog class that this program needs.
#pragma once

#include <windows.h>

#include <optional>
#include <span>

#include "dialog_template.h"
#include "dialog_template_win32.h"

namespace brindel::win32 {

class CDialog;

// What a handler did with its message: the message's result, or kDefault to
// leave it to the dialog manager's own handling.
using HandlerResult = std::optional<LRESULT>;
inline constexpr HandlerResult kDefault = std::nullopt;

// One message (or, for WM_COMMAND, one control's notification) and its handler.
struct MessageMapEntry {
  UINT message;
  int controlId;      // WM_COMMAND only: the control that sent it
  UINT notifyCode;    // WM_COMMAND only: BN_CLICKED, CBN_SELCHANGE, ...
  HandlerResult (*handler)(CDialog& dlg, WPARAM wParam, LPARAM lParam);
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
  // Who gives the template's pictures their bitmaps (the dialog manager by default).
  [[nodiscard]] virtual PictureBitmaps PictureSource() const { return PictureBitmaps::FromTemplate; }
  // Fills the template's list controls and pushes the members once.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  // Fills the client area with the dialog colour, as the dialog manager erases.
  void EraseWithDialogColour(HDC dc) const;

  HWND m_hWnd = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The result of the map's handler; kDefault when none took the message.
  HandlerResult Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void CenterIfNotMoved(const RECT& before);

  const DialogTemplate& m_template;
  HWND m_hParent;
};

}  // namespace brindel::win32
