// The port list's items in the native combo box: the template's eight stay,
// the ports present follow with their descriptions, and the dropped list is
// made wide enough for the longest line (the box itself keeps its size).
#pragma once

#include <windows.h>

#include <vector>

#include "port_choices.h"

namespace brindel::win32 {

void ShowPortChoices(HWND combo, const std::vector<PortChoice>& entries, int selected);

}  // namespace brindel::win32
