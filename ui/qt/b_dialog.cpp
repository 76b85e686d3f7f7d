#include "b_dialog.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRect>

#include "background_placement.h"
#include "bitmap_blit.h"

namespace brindel {

CBDialog::CBDialog(QWidget* parent) : QDialog(parent) {
  // The erase paints every pixel, so Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A lamp or the status line changing repaints only its own rectangle.
void CBDialog::paintEvent(QPaintEvent* event) {
  QPainter dc(this);
  OnEraseBkgnd(dc, event->rect());
}

int CBDialog::OnEraseBkgnd(QPainter& dc, const QRect& dirty) {
  const int W = width();
  const int H = height();
  const QRect area = dirty.isEmpty() ? rect() : dirty.intersected(rect());
  dc.fillRect(area, palette().color(backgroundRole()));
  if (m_bmpBackground.isNull()) return 1;

  const int w = BitmapSize(m_bmpBackground).width();
  const int h = BitmapSize(m_bmpBackground).height();
  // A block copy is one to one, so its part inside the area is the same copy
  // moved by the same offset in the bitmap.
  const auto copyInside = [&](int x, int y, int width, int height) {
    const QRect part = QRect(x, y, width, height).intersected(area);
    if (part.isEmpty()) return;
    BitBlt(dc, part.x(), part.y(), part.width(), part.height(), m_bmpBackground, part.x() - x, part.y() - y);
  };
  PlaceBackground(
      m_nBackgroundMode, W, H, w, h, copyInside,
      [&] { StretchBlt(dc, 0, 0, W, H, m_bmpBackground, 0, 0, w, h); });
  return 1;
}

}  // namespace brindel
