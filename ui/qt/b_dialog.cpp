#include "b_dialog.h"

#include <QPainter>

#include "bitmap_blit.h"

namespace brindel {

CBDialog::CBDialog(QWidget* parent) : QDialog(parent) {
  // The erase paints every pixel, so Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBDialog::paintEvent(QPaintEvent* /*event*/) {
  QPainter dc(this);
  OnEraseBkgnd(dc);
}

int CBDialog::OnEraseBkgnd(QPainter& dc) {
  const int W = width();
  const int H = height();
  dc.fillRect(0, 0, W, H, palette().color(backgroundRole()));
  if (m_bmpBackground.isNull()) return 1;

  const int w = BitmapSize(m_bmpBackground).width();
  const int h = BitmapSize(m_bmpBackground).height();
  switch (m_nBackgroundMode) {
    case Tile:
      // Each copy is a whole client-sized block; past the bitmap's edge it draws
      // nothing, so the next column or row shows through.
      if (H > 0) {
        for (int y = 0; y < H; y += h) {
          for (int x = 0; x < W; x += w) BitBlt(dc, x, y, W, H, m_bmpBackground, 0, 0);
        }
      }
      break;
    case Center: {
      const int x = w < W ? (W - w) / 2 : 0;
      const int y = h < H ? (H - h) / 2 : 0;
      BitBlt(dc, x, y, W, H, m_bmpBackground, 0, 0);
      break;
    }
    case Stretch:
      StretchBlt(dc, 0, 0, W, H, m_bmpBackground, 0, 0, w, h);
      break;
    case TopLeft:
      BitBlt(dc, 0, 0, w, h, m_bmpBackground, 0, 0);
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace brindel
