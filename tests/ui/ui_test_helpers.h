// Small helpers shared by the window tests.
#pragma once

#include <functional>

#include <QImage>
#include <QRect>

class QWidget;

namespace brindel::test {

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 2000);

// The widget as drawn right now, in one fixed pixel format.
QImage Grab(QWidget& widget);

// A rectangle of window units in the pixels of a grab at this pixel ratio.
QRect InPixels(const QRect& r, qreal ratio);

}  // namespace brindel::test
