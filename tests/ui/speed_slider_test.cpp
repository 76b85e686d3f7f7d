// The speed slider answers keys and clicks as the platform's trackbar does,
// driven by real key and mouse events on the open window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "brindel_dlg.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

class SpeedSlider : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    slider = dlg.m_sliderSpeed;
    slider->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return slider->hasFocus(); }));
  }
  // A point in the channel at this fraction of the slider's width.
  QPoint Channel(double fraction) const {
    return {static_cast<int>(fraction * (slider->width() - 1)), slider->height() / 2};
  }

  // The middle of the thumb when the slider shows this value.
  QPoint ThumbCentreAt(int value) const {
    const int kept = slider->value();
    slider->setValue(value);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.pageStep = slider->pageStep();
    option.singleStep = slider->singleStep();
    const QPoint centre =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    slider->setValue(kept);
    return centre;
  }

  CBrindelDlg dlg;
  QSlider* slider = nullptr;
};

TEST_F(SpeedSlider, KeysMoveItAsOnTheTrackbar) {
  const struct {
    const char* what;
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {"Left lowers", 50, Qt::Key_Left, 49},
      {"Up lowers", 50, Qt::Key_Up, 49},
      {"Right raises", 50, Qt::Key_Right, 51},
      {"Down raises", 50, Qt::Key_Down, 51},
      {"Page Up lowers a page", 50, Qt::Key_PageUp, 30},
      {"Page Down raises a page", 50, Qt::Key_PageDown, 70},
      {"Home goes to the low end", 50, Qt::Key_Home, 1},
      {"End goes to the high end", 50, Qt::Key_End, 100},
      {"a page stops at the low end", 10, Qt::Key_PageUp, 1},
      {"a page stops at the high end", 95, Qt::Key_PageDown, 100},
      {"Left at the low end stays", 1, Qt::Key_Left, 1},
      {"Down at the high end stays", 100, Qt::Key_Down, 100},
  };
  for (const auto& c : cases) {
    slider->setValue(c.from);
    QTest::keyClick(slider, c.key);
    EXPECT_EQ(slider->value(), c.to) << c.what;
  }
}

TEST_F(SpeedSlider, AClickInTheChannelMovesAPageTowardIt) {
  const struct {
    const char* what;
    int from;
    double at;  // fraction of the width
    int to;
  } cases[] = {
      {"right of the thumb raises", 50, 0.97, 70},
      {"left of the thumb lowers", 50, 0.03, 30},
      {"on the thumb nothing moves", 50, 0.5, 50},
      {"a page stops at the end", 90, 0.99, 100},
  };
  for (const auto& c : cases) {
    slider->setValue(c.from);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, Channel(c.at));
    EXPECT_EQ(slider->value(), c.to) << c.what;
  }
}

TEST_F(SpeedSlider, HeldInTheChannelItPagesUntilTheThumbReachesThePointer) {
  slider->setValue(50);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, Channel(0.99));
  EXPECT_TRUE(test::WaitUntil([&] { return slider->value() == 100; }, 5000)) << slider->value();
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, Channel(0.99));

  // Held where the thumb lies at 30: one page reaches the pointer, and it
  // stays there however long the button is held.
  const QPoint at30 = ThumbCentreAt(30);
  slider->setValue(50);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at30);
  EXPECT_EQ(slider->value(), 30);
  QTest::qWait(900);
  EXPECT_EQ(slider->value(), 30);
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at30);
}

}  // namespace
}  // namespace brindel
