// A dialog that paints a bitmap as its background: tiled, centred, stretched
// or at the top-left corner. Derived dialogs set both members directly.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "background_placement.h"

class QPainter;
class QRect;

namespace brindel {

class CBDialog : public QDialog {
  Q_OBJECT

 public:
  using enum brindel::BackgroundMode;  // Tile, Center, Stretch, TopLeft

  explicit CBDialog(QWidget* parent = nullptr);

  // Erases the client area: the normal background first, then the bitmap
  // placed by m_nBackgroundMode (an unknown mode draws no bitmap). Always
  // reports the background as handled (nonzero). A non-empty `dirty` limits
  // the work to that rectangle: the pixels there come out the same.
  int OnEraseBkgnd(QPainter& dc, const QRect& dirty = {});

  QPixmap m_bmpBackground;             // empty: only the normal background
  int m_nBackgroundMode = Tile;

 protected:
  // Qt has no separate erase message: every paint starts with the erase.
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brindel
