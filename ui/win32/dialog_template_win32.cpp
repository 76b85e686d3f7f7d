#include "dialog_template_win32.h"

#include <commctrl.h>

#include "template_words.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

// Predefined window classes, named by their atoms in a template (the
// button's and the static's in template_words.h).
constexpr WORD kComboBoxAtom = 0x0085;
constexpr WORD kOrdinalMark = 0xFFFF;

DWORD KindStyle(const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::PushLikeRadio:
      return BS_AUTORADIOBUTTON | BS_PUSHLIKE;
    case ControlKind::DefPushButton:
      return BS_DEFPUSHBUTTON;
    case ControlKind::Picture:
      return SS_BITMAP;
    case ControlKind::Text:
      return SS_LEFT;
    case ControlKind::Trackbar:
      return TBS_HORZ | TBS_BOTH | TBS_NOTICKS;
    case ControlKind::GroupBox:
      return BS_GROUPBOX;
    case ControlKind::DropDownList:
      // Drawn by the dialog, so that the closed box shows the port alone and
      // the dropped list the description beside it; the items keep their
      // whole text, for the keyboard's search and for screen readers.
      return CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | CBS_DISABLENOSCROLL |
             ((control.style & kSorted) ? CBS_SORT : 0);
  }
  return 0;
}

}  // namespace

DWORD ControlStyle(const ControlTemplate& control) {
  DWORD style = WS_CHILD | WS_VISIBLE | KindStyle(control);
  if (control.style & kTabStop) style |= WS_TABSTOP;
  if (control.style & kGroup) style |= WS_GROUP;
  // The pedestrian pictures lie over the dark lamp panel: each picture leaves
  // alone what a picture above it in the stacking order (earlier in the
  // template) covers, whichever paints last.
  if (control.kind == ControlKind::Picture) style |= WS_CLIPSIBLINGS;
  return style;
}

std::vector<HWND> ChildWindows(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

InMemoryDialogTemplate::InMemoryDialogTemplate(const DialogTemplate& dialog, PictureBitmaps pictures) {
  PutDword(kDialogStyle);
  PutDword(kDialogExStyle);
  PutWord(static_cast<WORD>(dialog.controls.size()));
  // Position 0, 0: with no owner the dialog is centred when it opens.
  PutWord(0);
  PutWord(0);
  PutWord(static_cast<WORD>(dialog.cx));
  PutWord(static_cast<WORD>(dialog.cy));
  PutWord(0);  // no menu
  PutWord(0);  // the predefined dialog class
  PutString(dialog.caption);
  PutWord(static_cast<WORD>(dialog.fontPointSize));
  PutString(dialog.fontFace);

  for (const ControlTemplate& control : dialog.controls) {
    AlignToDword();
    PutDword(ControlStyle(control));
    PutDword(0);  // extended style
    PutWord(static_cast<WORD>(control.x));
    PutWord(static_cast<WORD>(control.y));
    PutWord(static_cast<WORD>(control.cx));
    PutWord(static_cast<WORD>(control.cy));
    PutWord(static_cast<WORD>(control.id));  // IDC_STATIC (-1) becomes 0xFFFF, as resource compilers write it

    switch (control.kind) {
      case ControlKind::PushLikeRadio:
      case ControlKind::DefPushButton:
      case ControlKind::GroupBox:
        PutWord(kOrdinalMark);
        PutWord(kButtonAtom);
        break;
      case ControlKind::Picture:
      case ControlKind::Text:
        PutWord(kOrdinalMark);
        PutWord(kStaticAtom);
        break;
      case ControlKind::DropDownList:
        PutWord(kOrdinalMark);
        PutWord(kComboBoxAtom);
        break;
      case ControlKind::Trackbar:
        PutString("msctls_trackbar32");
        break;
    }

    if (control.kind == ControlKind::Picture && pictures == PictureBitmaps::FromTemplate) {
      // A picture's text is its bitmap's resource ID.
      PutWord(kOrdinalMark);
      PutWord(static_cast<WORD>(control.bitmapId));
    } else if (control.kind == ControlKind::Picture) {
      PutWord(0);  // no text: no bitmap for the dialog manager to load
    } else {
      PutString(control.text);
    }
    PutWord(0);  // no creation data
  }
}

void InMemoryDialogTemplate::PutDword(DWORD value) {
  PutWord(LOWORD(value));
  PutWord(HIWORD(value));
}

void InMemoryDialogTemplate::PutString(std::string_view text) {
  for (const wchar_t c : platform::Widen(text)) PutWord(static_cast<WORD>(c));
  PutWord(0);
}

void InMemoryDialogTemplate::AlignToDword() {
  if (m_words.size() % 2 != 0) PutWord(0);
}

}  // namespace brindel::win32
