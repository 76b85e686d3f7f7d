// The speed control as the platform's trackbar behaves: Left and Up lower the
// value, Right and Down raise it; Page Up lowers and Page Down raises it by a
// page; Home and End go to the ends; a press in the channel moves a page
// toward the pointer and, while held, keeps paging until the thumb reaches it.
#pragma once

#include <QPoint>
#include <QSlider>
#include <QTimer>

namespace brindel {

class TrackbarSlider : public QSlider {
  Q_OBJECT

 public:
  // The trackbar's page: a fifth of its initial 0 .. 100 range, kept when the
  // range changes.
  static constexpr int kPageSize = 20;

  explicit TrackbarSlider(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // +1 when the point lies past the thumb on the high side, -1 on the low
  // side, 0 on the thumb.
  int DirectionFromThumb(QPoint point) const;
  void PageTowardPress();

  QTimer m_pageRepeat;
  QPoint m_pressPoint;
  int m_pageDirection = 0;
};

}  // namespace brindel
