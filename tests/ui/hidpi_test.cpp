// At a pixel ratio of 2 the window shows the double-size drawings: the
// controls keep their places and sizes in window units, and every picture,
// the background included, is drawn from its @2x bitmap pixel for pixel.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "brindel_dlg.h"
#include "resource_ids.h"
#include "resource_paths.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

QImage DoubleSize(int bitmapId) {
  return QImage(BitmapResourcePath(bitmapId, 2)).convertToFormat(QImage::Format_RGB32);
}

QRect Doubled(const QRect& r) { return {r.topLeft() * 2, r.size() * 2}; }

class HighDensity : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  CBrindelDlg dlg;
};

TEST_F(HighDensity, PicturesAreTheDoubleSizeDrawings) {
  EXPECT_EQ(dlg.size(), QSize(524, 496));
  int pictures = 0;
  for (const CreatedControl& control : dlg.Controls().All()) {
    if (control.source->kind != ControlKind::Picture) continue;
    ++pictures;
    const auto* label = qobject_cast<const QLabel*>(control.widget);
    ASSERT_NE(label, nullptr);
    const int id = control.source->bitmapId;
    const QImage original(BitmapResourcePath(id));
    const QPixmap shown = label->pixmap();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0) << id;
    EXPECT_EQ(shown.size(), original.size() * 2) << id;
    EXPECT_EQ(control.widget->size(), original.size()) << id << ": same size in the window";
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32), DoubleSize(id)) << id;
  }
  EXPECT_EQ(pictures, 8);
  EXPECT_EQ(dlg.m_bmpBackground.devicePixelRatio(), 2.0);
  EXPECT_EQ(dlg.m_bmpBackground.size(), QSize(760, 874));
}

TEST_F(HighDensity, TheWindowDrawsThemPixelForPixel) {
  dlg.UpdateIndicators('L');  // red lamp and walk
  const QImage shot = test::Grab(dlg);
  ASSERT_EQ(shot.size(), QSize(1048, 992));

  // Above the red lamp nothing but the background lies.
  const QRect top(0, 0, 380, 60);
  EXPECT_EQ(shot.copy(Doubled(top)), DoubleSize(IDB_BACKGROUND).copy(Doubled(top)));
  for (const auto& [controlId, bitmapId] : {std::pair{IDC_PIC_RED, IDB_RED}, std::pair{IDC_PIC_WALK, IDB_WALK}}) {
    EXPECT_EQ(shot.copy(Doubled(dlg.GetDlgItem(controlId)->geometry())), DoubleSize(bitmapId)) << bitmapId;
  }
}

}  // namespace
}  // namespace brindel
