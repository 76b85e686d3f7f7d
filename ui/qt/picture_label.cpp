#include "picture_label.h"

#include <QPaintEvent>
#include <QPainter>

#include "bitmap_blit.h"

namespace brindel {

void PictureLabel::paintEvent(QPaintEvent* event) {
  const QPixmap bitmap = pixmap();
  if (bitmap.isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter dc(this);
  const QRect dirty = event->rect();
  BitBlt(dc, dirty.x(), dirty.y(), dirty.width(), dirty.height(), bitmap, dirty.x(), dirty.y());
}

}  // namespace brindel
