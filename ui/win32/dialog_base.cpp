#include "dialog_base.h"

#include <string>

#include "dialog_template_win32.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

// Messages whose dialog-procedure result is the message's result itself
// rather than "handled": everything else goes through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return true;
    default:
      return false;
  }
}

}  // namespace

CDialog::CDialog(const DialogTemplate& dialog, HWND parent) : m_template(dialog), m_hParent(parent) {}

const MessageMap CDialog::kMessageMap{nullptr, {}};

INT_PTR CDialog::DoModal() {
  const InMemoryDialogTemplate dialogTemplate(m_template, PictureSource());
  const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialogTemplate.Data(), m_hParent,
                                                   &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  return result;
}

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

void CDialog::UpdateData(bool saveAndValidate) { DoDataExchange(saveAndValidate); }

BOOL CDialog::OnInitDialog() {
  // The list controls' items come with the template.
  for (const ListInitData& list : m_template.listData) {
    for (const std::string_view item : list.items) {
      const std::wstring text = platform::Widen(item);
      ::SendDlgItemMessageW(m_hWnd, list.controlId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  UpdateData(false);
  return TRUE;
}

void CDialog::OnOK() {
  UpdateData(true);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EraseWithDialogColour(HDC dc) const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_3DFACE));
}

HandlerResult CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (const MessageMapEntry& entry : map->entries) {
      if (entry.message != message) continue;
      if (message == WM_COMMAND &&
          (LOWORD(wParam) != static_cast<WORD>(entry.controlId) || HIWORD(wParam) != entry.notifyCode)) {
        continue;
      }
      return entry.handler(*this, wParam, lParam);
    }
  }
  return kDefault;
}

void CDialog::CenterIfNotMoved(const RECT& before) {
  // A dialog whose template leaves it at 0, 0 with no owner opens centred on
  // the work area of its screen, as the platform's dialog class does.
  RECT now{};
  ::GetWindowRect(m_hWnd, &now);
  if (now.left != before.left || now.top != before.top || m_hParent != nullptr) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const int width = now.right - now.left;
  const int height = now.bottom - now.top;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x > work.left ? x : work.left, y > work.top ? y : work.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dlg = reinterpret_cast<CDialog*>(lParam);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    dlg->m_hWnd = hwnd;
    RECT before{};
    ::GetWindowRect(hwnd, &before);
    const BOOL focusDefault = dlg->OnInitDialog();
    dlg->CenterIfNotMoved(before);
    return focusDefault;
  }
  auto* dlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (dlg == nullptr) return FALSE;

  // Returning FALSE hands a message to the dialog manager's own handling; a
  // dialog procedure never calls a window procedure's default itself.
  const HandlerResult result = dlg->Dispatch(message, wParam, lParam);
  if (!result) {
    // OK and Cancel (Close, Enter, Esc) end the dialog unless a map took them.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      if (LOWORD(wParam) == IDOK) {
        dlg->OnOK();
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        dlg->OnCancel();
        return TRUE;
      }
    }
    return FALSE;
  }
  if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(*result);
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, *result);
  return TRUE;
}

}  // namespace brindel::win32
