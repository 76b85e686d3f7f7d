// A message box with no owner that keeps a window from taking input while it
// is up, and gives that window the activation and focus back when it closes.
#pragma once

#include <windows.h>

#include <string>

namespace brindel::win32 {

// Shows MessageBoxW(nullptr, text, caption, type) with `window` disabled (the
// texts in UTF-8, shown as the Unicode they hold). The
// window is enabled again as the box starts to close, so that the platform
// activates it next (a disabled window would be passed over, leaving no
// window with the focus). Returns the box's result.
int MessageBoxWhileDisabled(HWND window, const std::string& text, const std::string& caption, UINT type);

}  // namespace brindel::win32
