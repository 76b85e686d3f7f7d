#include "bitmap_blit.h"

#include <algorithm>
#include <array>

#include <QImage>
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

// Pictures kept at their own depth (8-bit indexed with opaque colours, or
// 24-bit) are turned into 32-bit bands here: a table look-up or a byte shuffle
// gives the very pixels the toolkit's own conversion would, at a fraction of
// its cost (its general path converts and blends each pixel on its own).
bool ConvertsInBands(const QImage& image) {
  if (image.format() == QImage::Format_BGR888) return true;
  if (image.format() != QImage::Format_Indexed8) return false;
  const QList<QRgb> colours = image.colorTable();
  return !colours.isEmpty() && std::all_of(colours.begin(), colours.end(), [](QRgb c) { return qAlpha(c) == 255; });
}

// The pixels of `pixels` (in the picture's own pixels) as a 32-bit band.
void ConvertBand(const QImage& picture, const QRect& pixels, QImage& band) {
  // Every index has an entry: one past the picture's table reads as its first colour.
  std::array<QRgb, 256> table{};
  if (picture.format() == QImage::Format_Indexed8) {
    const QList<QRgb> colours = picture.colorTable();
    table.fill(colours.front());
    std::copy_n(colours.begin(), std::min<qsizetype>(colours.size(), 256), table.begin());
  }
  const bool indexed = picture.format() == QImage::Format_Indexed8;
  for (int row = 0; row < pixels.height(); ++row) {
    const uchar* line = picture.constScanLine(pixels.top() + row);
    auto* to = reinterpret_cast<QRgb*>(band.scanLine(row));
    if (indexed) {
      const uchar* from = line + pixels.left();
      for (int x = 0; x < pixels.width(); ++x) to[x] = table[from[x]];
    } else {
      const uchar* from = line + static_cast<std::ptrdiff_t>(pixels.left()) * 3;
      for (int x = 0; x < pixels.width(); ++x, from += 3) to[x] = qRgb(from[2], from[1], from[0]);
    }
  }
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
  const QImage picture = bitmap.toImage();
  if (ConvertsInBands(picture)) {
    const qreal ratio = bitmap.devicePixelRatio();
    const QRect all = InBitmapPixels(bitmap, inside).toAlignedRect().intersected(picture.rect());
    const int bandPixels = std::max(1, static_cast<int>(kBandRows * ratio));
    QImage band(all.width(), std::min(bandPixels, all.height()), QImage::Format_RGB32);
    band.setDevicePixelRatio(ratio);
    for (int top = 0; top < all.height(); top += bandPixels) {
      const QRect pixels(all.left(), all.top() + top, all.width(), std::min(bandPixels, all.height() - top));
      ConvertBand(picture, pixels, band);
      dc.drawImage(QPointF(target.x(), target.y() + top / ratio), band,
                   QRectF(0, 0, pixels.width(), pixels.height()));
    }
    return;
  }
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
