// For every code 'A' to 'L' the window shows each visible indicator as its
// bitmap, pixel for pixel, wherever no picture above it lies, and the
// pedestrian picture lies whole above the dark lamp panel. Also built into
// the scale-factor-2 tests, where the bitmaps are the double-size drawings.
#include <gtest/gtest.h>

#include <QRegion>
#include <QTest>

#include "brindel_dlg.h"
#include "load_bitmap.h"
#include "resource_ids.h"
#include "state_codes.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

TEST(EveryCode, EachVisibleIndicatorShowsItsBitmap) {
  CBrindelDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const qreal ratio = dlg.devicePixelRatioF();

  for (char code = kFirstStateCode; code <= kLastStateCode; ++code) {
    dlg.UpdateIndicators(code);
    const QImage shot = test::Grab(dlg);
    QRegion above;  // the visible pictures earlier in the template
    int shown = 0;
    for (const CreatedControl& control : dlg.Controls().All()) {
      const ControlTemplate& row = *control.source;
      if (row.kind != ControlKind::Picture || row.id == IDC_STATIC || control.widget->isHidden()) continue;
      ++shown;
      const QImage bitmap = LoadBitmap(row.bitmapId, ratio).toImage().convertToFormat(QImage::Format_RGB32);
      const QRect r = test::InPixels(control.widget->geometry(), ratio);
      ASSERT_EQ(r.size(), bitmap.size()) << code << " picture " << row.id;
      int compared = 0;
      int differing = 0;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
          if (above.contains(QPoint(x, y))) continue;
          ++compared;
          differing += shot.pixel(x, y) != bitmap.pixel(x - r.left(), y - r.top());
        }
      }
      EXPECT_EQ(differing, 0) << code << ": " << differing << " of " << compared << " pixels of picture " << row.id
                              << " differ from its bitmap";
      if (row.id != IDC_PIC_LAMPS_DARK) {
        EXPECT_EQ(compared, r.width() * r.height()) << code << ": picture " << row.id << " is covered";
      }
      above += r;
    }
    EXPECT_EQ(shown, 2) << code << ": one lamp choice and one pedestrian choice";
  }
}

}  // namespace
}  // namespace brindel
