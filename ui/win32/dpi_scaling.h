// The window at its monitor's DPI: sizes and places scale from the 96-DPI
// layout as one, and the pictures come from the art drawn nearest that scale.
#pragma once

#include <windows.h>

#include "dialog_template.h"
#include "gdi_handles.h"

namespace brindel::win32 {

inline constexpr int kDefaultDpi = USER_DEFAULT_SCREEN_DPI;
// From 1.5 times the double-size drawing is the sharper source.
inline constexpr int kDoubleSizeArtDpi = 144;
// The double-size drawing of bitmap N is resource N + this.
inline constexpr int kDoubleSizeBitmapOffset = 1000;

// Pixels at 96 DPI to pixels at this DPI, rounded to the nearest.
int ScaleForDpi(int pixels, int dpi);

// The DPI the window is drawn at (96 where the system cannot tell).
int WindowDpi(HWND window);

// Bitmap resource ID as drawn for this DPI at the size that scale gives it:
// the original or its double-size drawing, copied as is where the scale is
// theirs, otherwise smoothly scaled. Null when the resource is missing.
BitmapHandle LoadBitmapForDpi(HINSTANCE module, int bitmapId, int dpi);

// The dialog font of this template at this DPI, in the face and weight of `like`.
FontHandle DialogFontForDpi(HFONT like, const DialogTemplate& dialog, int dpi);

// Places the template's controls (the dialog's children, in template order)
// and sizes its client area at this DPI: the 96-DPI layout, which is the
// dialog manager's with the template font, scaled. A picture keeps the size
// of the bitmap it shows. Returns false when the children do not match the
// template.
bool PlaceControlsForDpi(HWND dialog, const DialogTemplate& dialogTemplate, int dpi);

// Asks the dialog manager to leave DPI changes to the dialog (Windows 10
// 1703 and later; elsewhere nothing to ask).
void TakeOverDpiChanges(HWND dialog);

}  // namespace brindel::win32
