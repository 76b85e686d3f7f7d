// Template 102 in the form the dialog manager reads (DLGTEMPLATE followed by
// its DLGITEMTEMPLATEs), built at run time from the one table in
// dialog_template.h, so the Windows and Qt windows can never drift apart.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "dialog_template.h"

namespace brindel::win32 {

// The dialog's own styles: pop-up, visible, caption with border, set-font,
// fixed-system font, three-dimensional look; a task-bar button of its own.
inline constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK;
inline constexpr DWORD kDialogExStyle = WS_EX_APPWINDOW;

// Window style of one control row, as the dialog manager creates it.
DWORD ControlStyle(const ControlTemplate& control);

// A dialog's controls in creation order, which is template order.
std::vector<HWND> ChildWindows(HWND dialog);

// Who gives a picture control its bitmap: the dialog manager, which loads the
// resource the template names as a bitmap at the screen's depth, or the
// window itself, which sets one of its own depth and DPI in WM_INITDIALOG
// (the template then names none, so nothing is loaded twice).
enum class PictureBitmaps { FromTemplate, SetByTheWindow };

// The template as WORDs: a vector's storage is DWORD-aligned, as the dialog
// manager requires. Pass Data() to DialogBoxIndirectParamW.
class InMemoryDialogTemplate {
 public:
  explicit InMemoryDialogTemplate(const DialogTemplate& dialog,
                                  PictureBitmaps pictures = PictureBitmaps::FromTemplate);
  [[nodiscard]] const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }
  [[nodiscard]] std::size_t SizeInBytes() const { return m_words.size() * sizeof(WORD); }

 private:
  void PutDword(DWORD value);
  void PutWord(WORD value) { m_words.push_back(value); }
  void PutString(std::string_view text);  // as UTF-16, NUL-terminated; ASCII text only
  void AlignToDword();

  std::vector<WORD> m_words;
};

}  // namespace brindel::win32
