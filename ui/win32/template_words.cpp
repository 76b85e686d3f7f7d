#include "template_words.h"

#include "wide_text.h"

namespace brindel::win32 {

void TemplateWords::Text(std::string_view utf8) {
  for (const wchar_t c : platform::Widen(utf8)) Word(static_cast<WORD>(c));
  Word(0);
}

void TemplateWords::Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
                         std::string_view className, std::string_view text) {
  Align();
  Dword(WS_CHILD | WS_VISIBLE | style);
  Dword(0);
  for (const short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
  Word(id);
  if (atom != 0) {
    Word(0xFFFF);
    Word(atom);
  } else {
    Text(className);
  }
  Text(text);
  Word(0);  // no creation data
}

}  // namespace brindel::win32
