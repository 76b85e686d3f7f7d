// Loads a bitmap resource for the screen it is shown on.
#pragma once

#include <QPixmap>

namespace brindel {

// The bitmap with this resource ID. Where the pixel ratio is 2 or more its
// double-size drawing is taken when there is one, marked with ratio 2 so that
// it keeps the original's size in the window.
QPixmap LoadBitmap(int bitmapId, qreal devicePixelRatio);

}  // namespace brindel
