// The status line's font at each DPI. The status line is laid out at 100 %
// for its 10-point font as it comes out there (13 pixels, 13.3 rounded down)
// and is scaled with the window from there; a font made anew from its point
// size at another DPI rounds another way (27 pixels at 200 %, not 26), and
// texts that fill the line at 100 % wrap. So the font is scaled as the layout
// is, and, where a face's hinting still makes a text wider than the scale
// gives, made a pixel smaller until every text keeps the lines it has at 100 %.
#pragma once

#include <span>

#include "gdi_handles.h"

namespace brindel::win32 {

// The status font's height in pixels at this DPI, before any fitting: its
// height at 100 % scaled as every place in the window is.
int StatusFontHeight(int dpi);

// The status font at this DPI, fitted to the status line's width there: each
// of the texts takes no more lines than at 100 % and none is wider than the line.
FontHandle StatusFontForDpi(int dpi, std::span<const char* const> texts);

}  // namespace brindel::win32
