// Text out through a standard handle, whatever it is: a console shows the
// Unicode the text holds, whatever its code page; a file or pipe takes the
// UTF-8 bytes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brindel::win32 {

// False when the handle is none, or the text did not all go out.
bool WriteToHandle(HANDLE handle, std::string_view text);

// Windows' line ends: every LF becomes CR LF.
std::string WithCrLf(std::string_view text);

}  // namespace brindel::win32
