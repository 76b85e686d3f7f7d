#include "about_box.h"

#include <string>

#include "gdi_handles.h"
#include "template_words.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

// Dialog units: the box's width, its margins and the OK button's size.
constexpr short kWidth = 300;
constexpr short kMargin = 7;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

// The words' height is not known until the font is: the controls are laid
// out again in WM_INITDIALOG.
TemplateWords AboutTemplate(std::string_view caption, std::string_view text, std::string_view folder) {
  TemplateWords t;
  t.Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  t.Dword(0);
  t.Word(3);  // controls
  for (const short v : {short{0}, short{0}, kWidth, short{100}}) t.Word(static_cast<WORD>(v));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(caption);
  t.Word(8);
  t.Text("MS Shell Dlg");
  constexpr short kInner = kWidth - 2 * kMargin;
  t.Item(SS_LEFT | SS_NOPREFIX, kMargin, kMargin, kInner, 60, kAboutTextId, kStaticAtom, {}, text);
  t.Item(SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kMargin, 70, kInner, 8, kAboutFolderId, kStaticAtom, {}, folder);
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, kWidth - kMargin - kButtonWidth, 82, kButtonWidth, kButtonHeight,
         IDOK, kButtonAtom, {}, "OK");
  return t;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The pixel height the words take at the control's width, in its font.
int WrappedHeight(HWND control, int width) {
  const std::wstring text = WindowText(control);
  HDC dc = ::GetDC(control);
  RECT rect{0, 0, width, 0};
  {
    const SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  }
  ::ReleaseDC(control, dc);
  return rect.bottom;
}

// The words as tall as they wrap, the folder's one line under them, OK
// under that; the box as tall as all of it, centred on its owner.
void LayOut(HWND box) {
  RECT units{kMargin, kMargin, kButtonWidth, kButtonHeight};
  ::MapDialogRect(box, &units);
  const int margin = units.left;
  RECT client{};
  ::GetClientRect(box, &client);
  const int inner = client.right - 2 * margin;
  HWND text = ::GetDlgItem(box, kAboutTextId);
  HWND folder = ::GetDlgItem(box, kAboutFolderId);
  HWND ok = ::GetDlgItem(box, IDOK);
  const int textHeight = WrappedHeight(text, inner);
  RECT folderRect{};
  ::GetWindowRect(folder, &folderRect);
  const int lineHeight = folderRect.bottom - folderRect.top;
  int y = margin;
  ::MoveWindow(text, margin, y, inner, textHeight, FALSE);
  y += textHeight + margin / 2;
  ::MoveWindow(folder, margin, y, inner, lineHeight, FALSE);
  y += lineHeight + margin;
  ::MoveWindow(ok, client.right - margin - units.right, y, units.right, units.bottom, FALSE);
  y += units.bottom + margin;

  RECT frame{0, 0, client.right, y};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT around{};
  HWND owner = ::GetWindow(box, GW_OWNER);
  if (owner == nullptr || !::GetWindowRect(owner, &around)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  ::SetWindowPos(box, nullptr, (around.left + around.right - width) / 2, (around.top + around.bottom - height) / 2,
                 width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AboutProc(HWND box, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      LayOut(box);
      return TRUE;  // the focus on OK, the first tab stop
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) ::EndDialog(box, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowAboutBox(HWND owner, std::string_view caption, std::string_view text, std::string_view folder) {
  const TemplateWords words = AboutTemplate(caption, text, folder);
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), words.Data(), owner, &AboutProc, 0);
}

}  // namespace brindel::win32
