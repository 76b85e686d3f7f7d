#include "trackbar_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace brindel {

namespace {

// Held in the channel: the first repeat waits, the rest follow quickly.
constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 100;

}  // namespace

TrackbarSlider::TrackbarSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setPageStep(kPageSize);
  connect(&m_pageRepeat, &QTimer::timeout, this, [this] {
    m_pageRepeat.setInterval(kRepeatMs);
    PageTowardPress();
  });
}

void TrackbarSlider::keyPressEvent(QKeyEvent* event) {
  SliderAction action = SliderNoAction;
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up: action = SliderSingleStepSub; break;
      case Qt::Key_Right:
      case Qt::Key_Down: action = SliderSingleStepAdd; break;
      case Qt::Key_PageUp: action = SliderPageStepSub; break;
      case Qt::Key_PageDown: action = SliderPageStepAdd; break;
      case Qt::Key_Home: action = SliderToMinimum; break;
      case Qt::Key_End: action = SliderToMaximum; break;
      default: break;
    }
  }
  if (action == SliderNoAction) {
    QSlider::keyPressEvent(event);
    return;
  }
  triggerAction(action);
  event->accept();
}

int TrackbarSlider::DirectionFromThumb(QPoint point) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const bool horizontal = orientation() == Qt::Horizontal;
  const int at = horizontal ? point.x() : point.y();
  const int low = horizontal ? thumb.left() : thumb.top();
  const int high = horizontal ? thumb.right() : thumb.bottom();
  int direction = at > high ? 1 : at < low ? -1 : 0;
  // Where the drawn scale runs the other way, so does "toward the pointer".
  if (option.upsideDown) direction = -direction;
  return direction;
}

void TrackbarSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const int direction = DirectionFromThumb(point);
  if (direction == 0) {  // on the thumb: dragging stays the slider's own
    QSlider::mousePressEvent(event);
    return;
  }
  m_pressPoint = point;
  m_pageDirection = direction;
  PageTowardPress();
  m_pageRepeat.start(kFirstRepeatMs);
  event->accept();
}

void TrackbarSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (m_pageDirection != 0 && event->button() == Qt::LeftButton) {
    m_pageRepeat.stop();
    m_pageDirection = 0;
    event->accept();
    return;
  }
  QSlider::mouseReleaseEvent(event);
}

void TrackbarSlider::PageTowardPress() {
  // Paging stops once the thumb has reached the pointer (or passed it).
  if (m_pageDirection == 0 || DirectionFromThumb(m_pressPoint) != m_pageDirection) {
    m_pageRepeat.stop();
    return;
  }
  triggerAction(m_pageDirection > 0 ? SliderPageStepAdd : SliderPageStepSub);
}

}  // namespace brindel
