#include "b_dialog.h"

#include <QPainter>

#include "background_placement.h"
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
  PlaceBackground(
      m_nBackgroundMode, W, H, w, h,
      [&](int x, int y, int width, int height) { BitBlt(dc, x, y, width, height, m_bmpBackground, 0, 0); },
      [&] { StretchBlt(dc, 0, 0, W, H, m_bmpBackground, 0, 0, w, h); });
  return 1;
}

}  // namespace brindel
