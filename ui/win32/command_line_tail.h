// The arguments of a Windows command line as typed, without the program's
// name: what brindel.com hands on to brindel.exe unchanged.
#pragma once

#include <string>
#include <string_view>

namespace brindel::win32 {

// The program's name ends at the first space or tab outside quotes (no
// escapes there, as CommandLineToArgvW reads it); the blanks after it go too.
std::wstring CommandLineTail(std::wstring_view commandLine);

}  // namespace brindel::win32
