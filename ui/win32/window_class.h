// The program's own top-level window classes (the timeline window, the
// simulated chip's panel): registered once each, the window procedure set
// per window once it is made.
#pragma once

#include <windows.h>

namespace brindel::win32 {

// Registers the class on first use; true once it is there.
bool RegisterWindowClassOnce(const wchar_t* className);

}  // namespace brindel::win32
