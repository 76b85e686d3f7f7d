// UTF-8 text as the wide-character calls of Windows take it.
#pragma once

#include <string>

namespace brindel::win32 {

std::wstring Widen(const std::string& text);

}  // namespace brindel::win32
