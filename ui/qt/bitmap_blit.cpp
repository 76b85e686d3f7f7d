#include "bitmap_blit.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace brindel {

namespace {

constexpr int kBandRows = 24;

// A block in window units as the bitmap's own pixels.
QRectF InBitmapPixels(const QPixmap& bitmap, const QRect& block) {
  const qreal ratio = bitmap.devicePixelRatio();
  return {block.x() * ratio, block.y() * ratio, block.width() * ratio, block.height() * ratio};
}

}  // namespace

QSize BitmapSize(const QPixmap& bitmap) { return bitmap.deviceIndependentSize().toSize(); }

void BitBlt(QPainter& dc, int x, int y, int width, int height, const QPixmap& bitmap, int srcX,
            int srcY) {
  if (bitmap.isNull() || width <= 0 || height <= 0) return;
  const QRect wanted(srcX, srcY, width, height);
  const QRect inside = wanted.intersected(QRect(QPoint(0, 0), BitmapSize(bitmap)));
  if (inside.isEmpty()) return;
  const QPoint target(x + (inside.left() - srcX), y + (inside.top() - srcY));
  // Drawn at the source's size divided by the bitmap's pixel ratio, in bands
  // of a few rows: a picture kept at its own depth is converted as it is
  // drawn, and on a taller block Qt splits that work over a pool of threads,
  // whose start costs far more than the copy.
  for (int top = 0; top < inside.height(); top += kBandRows) {
    const QRect band(inside.left(), inside.top() + top, inside.width(), std::min(kBandRows, inside.height() - top));
    dc.drawPixmap(QPointF(target.x(), target.y() + top), bitmap, InBitmapPixels(bitmap, band));
  }
}

void StretchBlt(QPainter& dc, int x, int y, int width, int height, const QPixmap& bitmap, int srcX,
                int srcY, int srcWidth, int srcHeight) {
  if (bitmap.isNull() || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
  dc.save();
  dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
  dc.drawPixmap(QRectF(x, y, width, height), bitmap, InBitmapPixels(bitmap, QRect(srcX, srcY, srcWidth, srcHeight)));
  dc.restore();
}

}  // namespace brindel
