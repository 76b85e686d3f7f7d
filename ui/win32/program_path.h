// This program's own file, however long its path: brindel.exe finds the
// firmware beside it, brindel.com finds brindel.exe.
#pragma once

#include <string>

namespace brindel::win32 {

// Empty when Windows cannot say.
std::wstring ProgramPath();

}  // namespace brindel::win32
