#include "program_board_dlg.h"

#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "template_words.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

constexpr UINT_PTR kStepTimerId = 1;

TemplateWords ProgressTemplate(bool alone) {
  TemplateWords t;
  t.Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT | DS_CENTER);
  t.Dword(alone ? WS_EX_APPWINDOW : 0);
  t.Word(4);  // controls
  // Centred (DS_CENTER); 230 x 118 dialog units.
  for (const WORD v : {0, 0, 230, 118}) t.Word(v);
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(kProgramWindowTitle);
  t.Word(8);
  t.Text("MS Shell Dlg");
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 216, 10, CProgramBoardDlg::kDoingId, kStaticAtom, {}, "");
  t.Item(0, 7, 20, 216, 10, CProgramBoardDlg::kProgressId, 0, "msctls_progress32", "");
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 36, 216, 56, CProgramBoardDlg::kResultId, kStaticAtom, {}, "");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 173, 97, 50, 14, CProgramBoardDlg::kButtonId, kButtonAtom, {},
         kCancelText);
  return t;
}

void SetText(HWND dlg, int id, std::string_view utf8) {
  const std::wstring wide = platform::Widen(utf8);
  std::wstring shown(256, L'\0');
  ::GetDlgItemTextW(dlg, id, shown.data(), static_cast<int>(shown.size()));
  shown.resize(std::wcslen(shown.c_str()));
  // Unchanged text is not set again: no flicker at each step.
  if (shown != wide) ::SetDlgItemTextW(dlg, id, wide.c_str());
}

}  // namespace

CProgramBoardDlg::CProgramBoardDlg(std::unique_ptr<BoardJob> job, HWND owner) : m_run(std::move(job)), m_owner(owner) {}

int CProgramBoardDlg::DoModal() {
  const TemplateWords words = ProgressTemplate(m_owner == nullptr);
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), words.Data(), m_owner, &CProgramBoardDlg::DialogProc,
                            reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  return m_run.ExitStatus();
}

void CProgramBoardDlg::OnInitDialog() {
  ShowView();
  if (!m_run.View().finished) ::SetTimer(m_hWnd, kStepTimerId, kProgramStepPeriodMs, nullptr);
}

void CProgramBoardDlg::OnTimer() {
  if (!m_run.Tick()) ::KillTimer(m_hWnd, kStepTimerId);
  ShowView();
}

void CProgramBoardDlg::OnButton() {
  if (!m_run.Press()) return;
  ::KillTimer(m_hWnd, kStepTimerId);
  ::EndDialog(m_hWnd, IDOK);
}

void CProgramBoardDlg::ShowView() {
  const BoardJobView& view = m_run.View();
  SetText(m_hWnd, kDoingId, view.doing);
  HWND bar = ::GetDlgItem(m_hWnd, kProgressId);
  // The bar's range is 32 bits wide; the image is far below it.
  ::SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(view.total == 0 ? 1 : view.total));
  ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(view.done), 0);
  SetText(m_hWnd, kResultId, view.result);
  SetText(m_hWnd, kButtonId, m_run.ButtonText());
}

INT_PTR CALLBACK CProgramBoardDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dlg = reinterpret_cast<CProgramBoardDlg*>(lParam);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    dlg->m_hWnd = hwnd;
    dlg->OnInitDialog();
    return TRUE;
  }
  auto* dlg = reinterpret_cast<CProgramBoardDlg*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (dlg == nullptr) return FALSE;
  switch (message) {
    case WM_TIMER:
      if (wParam == kStepTimerId) dlg->OnTimer();
      return TRUE;
    case WM_COMMAND:
      // The button, Esc and the caption's close box.
      if (LOWORD(wParam) == kButtonId || LOWORD(wParam) == IDOK) dlg->OnButton();
      return TRUE;
    case WM_CLOSE:
      dlg->OnButton();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace brindel::win32
