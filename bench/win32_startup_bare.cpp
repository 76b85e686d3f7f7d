// The floor of the Windows start-up: a bare dialog of the main window's size
// and font, from a template in memory, shown modally with nothing in it.
#include <windows.h>

#include <cstring>
#include <vector>

#include "dialog_template.h"
#include "resource_ids.h"

int main() {
  // DLGTEMPLATE, no menu, the default class, the caption, then the font (DS_SETFONT).
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  DLGTEMPLATE header{};
  header.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE;
  header.cx = static_cast<short>(brindel::kBrindelDialog.cx);
  header.cy = static_cast<short>(brindel::kBrindelDialog.cy);
  std::memcpy(words.data(), &header, sizeof header);
  const auto text = [&words](const wchar_t* s) {
    do words.push_back(static_cast<WORD>(*s)); while (*s++ != L'\0');
  };
  words.push_back(0);  // menu
  words.push_back(0);  // class
  text(L"Brindel");
  words.push_back(8);
  text(L"MS Shell Dlg");
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(words.data()), nullptr,
                            [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0);
  return 0;
}
