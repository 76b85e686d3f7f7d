#include "bitmap_blit.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>

namespace brindel {

void BitBlt(QPainter& dc, int x, int y, int width, int height, const QPixmap& bitmap, int srcX,
            int srcY) {
  if (bitmap.isNull() || width <= 0 || height <= 0) return;
  const QRect wanted(srcX, srcY, width, height);
  const QRect inside = wanted.intersected(bitmap.rect());
  if (inside.isEmpty()) return;
  const QPoint target(x + (inside.left() - srcX), y + (inside.top() - srcY));
  dc.drawPixmap(target, bitmap, inside);
}

void StretchBlt(QPainter& dc, int x, int y, int width, int height, const QPixmap& bitmap, int srcX,
                int srcY, int srcWidth, int srcHeight) {
  if (bitmap.isNull() || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
  dc.save();
  dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
  dc.drawPixmap(QRect(x, y, width, height), bitmap, QRect(srcX, srcY, srcWidth, srcHeight));
  dc.restore();
}

}  // namespace brindel
