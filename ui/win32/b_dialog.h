// A dialog that paints a bitmap as its background: tiled, centred, stretched
// or at the top-left corner.
#pragma once

#include "background_placement.h"
#include "dialog_base.h"
#include "gdi_handles.h"

namespace brindel::win32 {

class CBDialog : public CDialog {
 public:
  using enum brindel::BackgroundMode;  // Tile, Center, Stretch, TopLeft

  using CDialog::CDialog;

  // Erases with the dialog colour, then draws the bitmap by m_nBackgroundMode.
  // Always reports the background as erased.
  BOOL OnEraseBkgnd(HDC dc);

  BitmapHandle m_bmpBackground;  // empty: only the dialog colour
  int m_nBackgroundMode = Tile;

 protected:
  const MessageMap* GetMessageMap() const override;
  static const MessageMap kMessageMap;
};

// Draws one bitmap over a W x H client area by mode, from the bitmap's
// top-left corner; any mode not listed draws nothing.
void DrawBackground(HDC dc, HBITMAP bitmap, int mode, int clientWidth, int clientHeight);

}  // namespace brindel::win32
