// The PNG the Win32 timeline window writes, read back by Qt's own PNG reader
// (libpng): every pixel as given, over several stored blocks and on one pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "png_file.h"

namespace brindel::timeline {
namespace {

TEST(PngFile, QtReadsBackEveryPixel) {
  // 300 x 250: 225,250 bytes of rows, four stored blocks.
  for (const auto& [width, height] : {std::pair{300, 250}, std::pair{1, 1}, std::pair{7, 3}}) {
    SCOPED_TRACE(width);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back((static_cast<std::uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<std::uint32_t>(y * 13) & 0xFF) << 8 |
                         (static_cast<std::uint32_t>(x ^ y) & 0xFF));
    const std::string file = EncodePng(width, height, pixels);
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "PNG");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        wrong += (image.pixel(x, y) & 0xFFFFFF) != pixels[static_cast<std::size_t>(y * width + x)];
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PngFile, NothingForAnEmptyImageOrTooFewPixels) {
  const std::vector<std::uint32_t> three(3, 0);
  EXPECT_TRUE(EncodePng(0, 5, three).empty());
  EXPECT_TRUE(EncodePng(2, 2, three).empty());
  EXPECT_FALSE(EncodePng(3, 1, three).empty());
}

}  // namespace
}  // namespace brindel::timeline
