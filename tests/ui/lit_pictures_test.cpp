// A lit picture replaces what lies under it without a seam: along its edges
// the window looks the same lit as dark. Also built into the scale-factor-2
// tests, where the double-size pictures must fit as well.
#include <gtest/gtest.h>

#include <vector>

#include <QPixmap>
#include <QRegion>
#include <QTest>

#include "brindel_dlg.h"
#include "resource_ids.h"
#include "resource_paths.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

// The pixels along the inside of the rectangle's edges.
std::vector<QPoint> EdgePixels(const QRect& r) {
  std::vector<QPoint> edge;
  for (int x = r.left(); x <= r.right(); ++x) {
    edge.emplace_back(x, r.top());
    edge.emplace_back(x, r.bottom());
  }
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    edge.emplace_back(r.left(), y);
    edge.emplace_back(r.right(), y);
  }
  return edge;
}

TEST(LitPictures, EdgesMatchWhatTheyCover) {
  CBrindelDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QPixmap background(BitmapResourcePath(IDB_BACKGROUND));
  ASSERT_FALSE(background.isNull());
  const qreal ratio = dlg.devicePixelRatioF();

  dlg.UpdateIndicators('A');  // all dark
  const QImage dark = test::Grab(dlg);
  ASSERT_EQ(dark.size(), test::InPixels(dlg.rect(), ratio).size());
  const QRect pedestrianPanel = dlg.GetDlgItem(IDC_PIC_PED_DARK)->geometry();
  // Where the dark window shows art of its own; elsewhere it shows the
  // window's face colour, which the theme picks.
  const QRegion art =
      QRegion(test::InPixels(QRect(QPoint(0, 0), background.size()), ratio)) + test::InPixels(pedestrianPanel, ratio);

  const struct {
    const char* what;
    int controlId;
    signed char code;  // a phase that shows it
  } lit[] = {
      {"red lamp", IDC_PIC_RED, 'L'},         {"amber lamp", IDC_PIC_AMBER, 'H'},
      {"green lamp", IDC_PIC_GREEN, 'E'},     {"walk", IDC_PIC_WALK, 'L'},
      {"don't walk", IDC_PIC_DONT_WALK, 'E'},
  };
  for (const auto& picture : lit) {
    dlg.UpdateIndicators(picture.code);
    const QWidget* control = dlg.GetDlgItem(picture.controlId);
    ASSERT_FALSE(control->isHidden()) << picture.what;
    const QImage shown = test::Grab(dlg);
    int compared = 0;
    int differing = 0;
    for (const QPoint& p : EdgePixels(test::InPixels(control->geometry(), ratio))) {
      if (!art.contains(p)) continue;
      ++compared;
      differing += shown.pixel(p) != dark.pixel(p);
    }
    EXPECT_GT(compared, 300) << picture.what;
    EXPECT_EQ(differing, 0) << picture.what << ": " << differing << " of " << compared << " edge pixels differ";
  }
}

}  // namespace
}  // namespace brindel
