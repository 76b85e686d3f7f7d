// The port list's items in the native combo box: the template's eight stay,
// the ports present follow with their descriptions, and the dropped list is
// made wide enough for the longest line (the box itself keeps its size).
// The box is drawn by the dialog: the closed box shows the port's name alone
// ("COM13"), the dropped list each whole line ("COM13  USB-SERIAL CH340").
// Every item keeps its whole line as its text, so typing a letter still picks
// a port and a screen reader reads the description with the port.
#pragma once

#include <windows.h>

#include <vector>

#include "port_choices.h"

namespace brindel::win32 {

void ShowPortChoices(HWND combo, const std::vector<PortChoice>& entries, int selected);

// The heights of the closed box and of the dropped list's lines for the
// combo's font, at this DPI; after every change of its font.
void SizePortItems(HWND combo, int dpi);

// Draws one item as WM_DRAWITEM asks: in the system's colours for its state,
// with the focus rectangle where the box has the focus.
void DrawPortItem(const DRAWITEMSTRUCT& item);

}  // namespace brindel::win32
