// The About box: the words wrapped in a box as a message box wraps them, and
// the folder Brindel is installed in on a line of its own that never breaks.
// A folder too wide for the box loses its middle to an ellipsis
// (SS_PATHELLIPSIS), keeping the drive and the last folders; the control's
// text stays the whole path, for screen readers and for a copy.
#pragma once

#include <windows.h>

#include <string_view>

namespace brindel::win32 {

// The words' control has a message box's text ID, so that whoever reads one
// reads the other the same way.
inline constexpr int kAboutTextId = 0xFFFF;
inline constexpr int kAboutFolderId = 1001;

// Modal to owner until OK, Esc or the close box.
void ShowAboutBox(HWND owner, std::string_view caption, std::string_view text, std::string_view folder);

}  // namespace brindel::win32
