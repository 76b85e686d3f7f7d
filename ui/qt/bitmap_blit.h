// The block copies of the platform's drawing layer, on a QPainter. A bitmap is
// always copied as it is (opaque pixels, no smoothing when scaled). Sizes and
// positions are in window units: a double-size bitmap (pixel ratio 2) counts
// at half its pixel size, so it covers what its original would.
#pragma once

class QPainter;
class QPixmap;
class QSize;

namespace brindel {

// The bitmap's size in window units.
QSize BitmapSize(const QPixmap& bitmap);

// Copies the width x height block at (srcX, srcY) of the bitmap to (x, y).
// Only the part of the block that lies inside the bitmap is drawn; where the
// block reaches past the bitmap's edge nothing is drawn, so whatever the
// destination already shows there stays.
void BitBlt(QPainter& dc, int x, int y, int width, int height, const QPixmap& bitmap, int srcX,
            int srcY);

// Scales the srcWidth x srcHeight block at (srcX, srcY) of the bitmap onto the
// width x height rectangle at (x, y). Empty rectangles draw nothing.
void StretchBlt(QPainter& dc, int x, int y, int width, int height, const QPixmap& bitmap, int srcX,
                int srcY, int srcWidth, int srcHeight);

}  // namespace brindel
