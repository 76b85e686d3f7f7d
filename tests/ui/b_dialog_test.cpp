// The bitmap background: each placement mode on a small bitmap whose every
// pixel has its own colour, checked pixel by pixel on the drawn dialog.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "b_dialog.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

// Width and height differ, so swapping the two axes gives wrong pixels.
constexpr int kBmpW = 4;
constexpr int kBmpH = 3;
// Blue is 255 here and 100 in each fixture pixel, so background can't be mistaken for bitmap.
const QRgb kWindowColour = qRgb(255, 0, 255);

// With x up to 3 and y up to 2, red runs from 10 to 160 and green from 20 to 160. Nothing
// overflows a byte, and the colour alone tells which pixel was drawn: (3, 2) gives (160, 160,
// 100).
QRgb FixturePixel(int x, int y) { return qRgb(10 + 50 * x, 20 + 70 * y, 100); }

QPixmap FixtureBitmap() {
  QImage image(kBmpW, kBmpH, QImage::Format_RGB32);
  for (int y = 0; y < kBmpH; ++y) {
    for (int x = 0; x < kBmpW; ++x) image.setPixel(x, y, FixturePixel(x, y));
  }
  return QPixmap::fromImage(image);
}

// The fixture pixel at (x, y) of the bitmap, or the window colour outside it.
QRgb BitmapOrWindow(int x, int y) {
  // Negative coordinates are normal input: the centre cases subtract the margin first, so client
  // pixel (0, 0) with margins of 2 asks for (-2, -2).
  if (x < 0 || y < 0 || x >= kBmpW || y >= kBmpH) return kWindowColour;
  return FixturePixel(x, y);
}

struct BackgroundCase {
  const char* name;  // test name
  const char* what;
  // A plain int, so that cases can pass values that are no mode at all.
  int mode;
  int clientW, clientH;
  bool withBitmap;
  // Gives the wanted colour for each client pixel, bitmap and background alike.
  std::function<QRgb(int x, int y)> expected;
};

// Keeps the test names short in listings.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class BackgroundTest : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundTest, DrawsTheBitmapWhereTheModePlacesIt) {
  const BackgroundCase& c = GetParam();
  CBDialog dialog;
  QPalette palette = dialog.palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
  dialog.setPalette(palette);
  dialog.resize(c.clientW, c.clientH);
  if (c.withBitmap) dialog.m_bmpBackground = FixtureBitmap();
  dialog.m_nBackgroundMode = c.mode;

  const QImage drawn = test::Grab(dialog);
  // Stops here on a wrong size, since the loop below would read outside the image.
  ASSERT_EQ(drawn.size(), QSize(c.clientW, c.clientH));
  int wrong = 0;
  for (int y = 0; y < c.clientH; ++y) {
    for (int x = 0; x < c.clientW; ++x) {
      const QRgb want = c.expected(x, y);
      // The count goes up only on a mismatch, and only the first five are printed; the total is
      // checked after the loops.
      if (drawn.pixel(x, y) != want && ++wrong <= 5) {
        ADD_FAILURE() << c.what << " at (" << x << ", " << y << "): got " << std::hex << drawn.pixel(x, y)
                      << ", want " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << c.what;

  // Erasing reports the background as handled whatever was drawn.
  QImage scratch(c.clientW, c.clientH, QImage::Format_RGB32);
  // Declared after scratch so it is destroyed first; a painter must not outlive the image it
  // paints on.
  QPainter painter(&scratch);
  EXPECT_NE(dialog.OnEraseBkgnd(painter), 0) << c.what;
}

// The expected offsets are half the spare room, rounded down, and not below 0. A 9 by 8 client
// leaves 5 and 5 over the 4 by 3 bitmap, so both margins are 2; a client 3 wide is narrower than
// the bitmap, so x starts at 0. Stretching to 8 by 6 is exactly double, so each bitmap pixel fills
// a 2 by 2 block. The names become test names and must be unique and free of signs, hence
// "Minus1".
INSTANTIATE_TEST_SUITE_P(
    Modes, BackgroundTest,
    ::testing::Values(
        BackgroundCase{"TileRepeats", "tile repeats from the corner", CBDialog::Tile, 10, 7, true,
                       [](int x, int y) { return FixturePixel(x % kBmpW, y % kBmpH); }},
        BackgroundCase{"CenterSmallerBitmap", "centre, bitmap smaller both ways (odd margins round down)", CBDialog::Center, 9, 8, true,
                       [](int x, int y) { return BitmapOrWindow(x - 2, y - 2); }},
        BackgroundCase{"CenterWiderBitmap", "centre, bitmap wider than the client: x offset 0", CBDialog::Center, 3, 9, true,
                       [](int x, int y) { return BitmapOrWindow(x, y - 3); }},
        BackgroundCase{"CenterTallerBitmap", "centre, bitmap taller than the client: y offset 0", CBDialog::Center, 8, 2, true,
                       [](int x, int y) { return BitmapOrWindow(x - 2, y); }},
        BackgroundCase{"StretchScales", "stretch scales to the client", CBDialog::Stretch, 8, 6, true,
                       [](int x, int y) { return FixturePixel(x / 2, y / 2); }},
        BackgroundCase{"TopLeftNaturalSize", "top-left at natural size, rest normal background", CBDialog::TopLeft, 7, 5, true,
                       [](int x, int y) { return BitmapOrWindow(x, y); }},
        BackgroundCase{"UnknownMode4", "unknown mode 4: normal background only", 4, 6, 5, true,
                       [](int, int) { return kWindowColour; }},
        BackgroundCase{"UnknownModeMinus1", "unknown mode -1: normal background only", -1, 6, 5, true,
                       [](int, int) { return kWindowColour; }},
        BackgroundCase{"NoBitmap", "no bitmap: normal background only", CBDialog::Tile, 6, 5, false,
                       [](int, int) { return kWindowColour; }}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brindel
