// A small dialog's template in memory (DLGTEMPLATE and its items, in dialog
// units), for the boxes that are not built from the main window's table:
// the progress window and the About box.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace brindel::win32 {

// Predefined window classes, named by their atoms in a template.
inline constexpr WORD kButtonAtom = 0x0080;
inline constexpr WORD kStaticAtom = 0x0082;

class TemplateWords {
 public:
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Word(WORD value) { m_words.push_back(value); }
  void Text(std::string_view utf8);
  void Align() {
    if (m_words.size() % 2 != 0) Word(0);
  }
  // atom: kButtonAtom, kStaticAtom, or 0 for a class named by className.
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, std::string_view className,
            std::string_view text);
  [[nodiscard]] const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

 private:
  std::vector<WORD> m_words;
};

}  // namespace brindel::win32
