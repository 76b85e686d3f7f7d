// Block copies of pictures kept at their own depth: whatever way BitBlt draws
// them, the destination must hold exactly what the toolkit's own drawing of
// the same picture puts there, for every depth the loader keeps and for blocks
// that start inside the picture, reach past its edge or are double-size.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "bitmap_blit.h"

namespace brindel {
namespace {

constexpr int kW = 37;  // not a multiple of anything the copy works in
constexpr int kH = 53;  // more than two bands of rows
const QRgb kUnderneath = qRgb(255, 0, 255);

// Each pixel its own colour (or index), so a shifted or mirrored row shows.
QImage Picture(QImage::Format format, int colours) {
  QImage image(kW, kH, format);
  if (format == QImage::Format_Indexed8) {
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) table.push_back(qRgb(i * 7 % 256, 255 - i, i * 13 % 256));
    image.setColorTable(table);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) image.scanLine(y)[x] = static_cast<uchar>((x * 3 + y * 5) % colours);
    }
    return image;
  }
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) image.setPixel(x, y, qRgb(x * 6, y * 4, (x + y) * 2));
  }
  return image;
}

QImage Canvas() {
  QImage canvas(kW + 20, kH + 20, QImage::Format_RGB32);
  canvas.fill(kUnderneath);
  return canvas;
}

struct BlitCase {
  const char* name;
  QImage::Format format;
  int colours;  // of an indexed picture
  qreal ratio;  // the picture's pixel ratio
  int x, y, width, height, srcX, srcY;
};

// Keeps the test names short in listings.
void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.name; }

class OwnDepthBlit : public ::testing::TestWithParam<BlitCase> {};

TEST_P(OwnDepthBlit, PutsTheToolkitsOwnPixels) {
  const BlitCase& c = GetParam();
  QPixmap bitmap = QPixmap::fromImage(Picture(c.format, c.colours), Qt::NoFormatConversion);
  ASSERT_EQ(bitmap.toImage().format(), c.format) << "the fixture must stay at its own depth";
  bitmap.setDevicePixelRatio(c.ratio);

  QImage drawn = Canvas();
  {
    QPainter dc(&drawn);
    BitBlt(dc, c.x, c.y, c.width, c.height, bitmap, c.srcX, c.srcY);
  }
  // The toolkit draws the part of the block inside the picture, nothing else.
  QImage wanted = Canvas();
  {
    QPainter dc(&wanted);
    const QRect picture(QPoint(), bitmap.deviceIndependentSize().toSize());
    const QRect inside = QRect(c.srcX, c.srcY, c.width, c.height).intersected(picture);
    const QRectF source(inside.x() * c.ratio, inside.y() * c.ratio, inside.width() * c.ratio, inside.height() * c.ratio);
    const QRectF target(c.x + inside.x() - c.srcX, c.y + inside.y() - c.srcY, inside.width(), inside.height());
    dc.drawPixmap(target, bitmap, source);
  }
  int wrong = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (drawn.pixel(x, y) != wanted.pixel(x, y) && ++wrong <= 5) {
        ADD_FAILURE() << "at (" << x << ", " << y << "): got " << std::hex << drawn.pixel(x, y) << ", want "
                      << wanted.pixel(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, OwnDepthBlit,
    ::testing::Values(
        BlitCase{"Indexed256Whole", QImage::Format_Indexed8, 256, 1.0, 3, 4, kW, kH, 0, 0},
        BlitCase{"Indexed16Inside", QImage::Format_Indexed8, 16, 1.0, 10, 2, 20, 30, 5, 11},
        BlitCase{"IndexedPastTheEdge", QImage::Format_Indexed8, 200, 1.0, 0, 0, kW + 15, kH + 15, 9, 7},
        BlitCase{"IndexedDoubleSize", QImage::Format_Indexed8, 256, 2.0, 1, 1, 15, 26, 2, 0},
        BlitCase{"Bgr888Inside", QImage::Format_BGR888, 0, 1.0, 6, 5, 25, 40, 4, 9},
        BlitCase{"Bgr888DoubleSize", QImage::Format_BGR888, 0, 2.0, 0, 2, 18, 26, 0, 0},
        BlitCase{"Rgb32Inside", QImage::Format_RGB32, 0, 1.0, 2, 3, 30, 31, 1, 2}),
    [](const ::testing::TestParamInfo<BlitCase>& info) { return std::string(info.param.name); });

// A colour with transparency is left to the toolkit, which blends it.
TEST(OwnDepthBlitAlpha, AnIndexedPictureWithATranslucentColourBlendsAsTheToolkitDoes) {
  QImage picture = Picture(QImage::Format_Indexed8, 16);
  QList<QRgb> table = picture.colorTable();
  table[3] = qRgba(10, 200, 30, 128);
  picture.setColorTable(table);
  const QPixmap bitmap = QPixmap::fromImage(picture, Qt::NoFormatConversion);
  QImage drawn = Canvas();
  QImage wanted = Canvas();
  {
    QPainter dc(&drawn);
    BitBlt(dc, 0, 0, kW, kH, bitmap, 0, 0);
    QPainter reference(&wanted);
    reference.drawPixmap(0, 0, bitmap);
  }
  EXPECT_EQ(drawn, wanted);
}

}  // namespace
}  // namespace brindel
