// Text at the Windows boundary: the program keeps UTF-8 in std::string, the
// wide-character calls of Windows take and give UTF-16. One conversion for
// the comm layer and the window alike.
#pragma once

#include <string>
#include <string_view>

namespace brindel::platform {

// Invalid UTF-8 comes out as U+FFFD, never as an error.
std::wstring Widen(std::string_view utf8);
// An unpaired surrogate comes out as U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace brindel::platform
