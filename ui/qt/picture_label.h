// A picture control: a label showing its bitmap at its top-left corner, drawn
// with the window's own block copy (bitmap_blit.h), so a picture kept at its
// own depth costs what the background costs and only the dirty part is drawn.
#pragma once

#include <QLabel>

namespace brindel {

class PictureLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brindel
