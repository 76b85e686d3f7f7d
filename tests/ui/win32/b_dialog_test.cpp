// The background's four placements, drawn into a memory bitmap and read back
// pixel by pixel.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "b_dialog.h"
#include "dib32.h"

namespace brindel::win32 {
namespace {

constexpr std::uint32_t kDialogColour = 0x00F0F0F0;

// A 32-bit top-down DIB section and a memory DC with it selected.
class Canvas {
 public:
  Canvas(int width, int height, std::uint32_t fill) : m_width(width), m_height(height) {
    const BITMAPINFO info = test::TopDownRgb32(width, height);
    void* bits = nullptr;
    m_bitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    m_pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) m_pixels[i] = fill;
    m_dc.reset(::CreateCompatibleDC(nullptr));
    m_previous = ::SelectObject(m_dc.get(), m_bitmap.get());
  }
  ~Canvas() { ::SelectObject(m_dc.get(), m_previous); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Gives the bitmap up for drawing from (it cannot be selected in two DCs).
  HBITMAP Release() {
    ::SelectObject(m_dc.get(), m_previous);
    return m_bitmap.get();
  }
  [[nodiscard]] HDC Dc() const { return m_dc.get(); }
  [[nodiscard]] std::uint32_t At(int x, int y) const {
    ::GdiFlush();
    return m_pixels[y * m_width + x] & 0x00FFFFFF;
  }

 private:
  int m_width;
  int m_height;
  BitmapHandle m_bitmap;
  MemoryDc m_dc;
  HGDIOBJ m_previous = nullptr;
  std::uint32_t* m_pixels = nullptr;
};

// Pixel (x, y) of the source: a distinct colour each.
std::uint32_t SourceColour(int x, int y) { return 0x00100000u * static_cast<std::uint32_t>(y + 1) + static_cast<std::uint32_t>(x + 1); }

class BackgroundTest : public ::testing::Test {
 protected:
  static constexpr int kW = 4;  // source bitmap
  static constexpr int kH = 3;

  void SetUp() override {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) ::SetPixel(m_source.Dc(), x, y, ToColorRef(SourceColour(x, y)));
    }
    m_bitmap = m_source.Release();
  }
  static COLORREF ToColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

  Canvas m_source{kW, kH, 0};
  HBITMAP m_bitmap = nullptr;
};

TEST_F(BackgroundTest, TopLeftDrawsTheBitmapOnceAndLeavesTheRest) {
  Canvas client(10, 8, kDialogColour);
  DrawBackground(client.Dc(), m_bitmap, CBDialog::TopLeft, 10, 8);
  EXPECT_EQ(client.At(0, 0), SourceColour(0, 0));
  EXPECT_EQ(client.At(3, 2), SourceColour(3, 2));
  EXPECT_EQ(client.At(4, 0), kDialogColour);
  EXPECT_EQ(client.At(0, 3), kDialogColour);
  EXPECT_EQ(client.At(9, 7), kDialogColour);
}

TEST_F(BackgroundTest, TileRepeatsTheBitmapOverTheWholeClientArea) {
  Canvas client(10, 8, kDialogColour);
  DrawBackground(client.Dc(), m_bitmap, CBDialog::Tile, 10, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(client.At(x, y), SourceColour(x % kW, y % kH)) << x << "," << y;
    }
  }
}

TEST_F(BackgroundTest, CenterOffsetsBySmallerSidesOnlyAndStretchFillsTheArea) {
  {
    Canvas client(10, 8, kDialogColour);
    DrawBackground(client.Dc(), m_bitmap, CBDialog::Center, 10, 8);
    EXPECT_EQ(client.At(3, 2), SourceColour(0, 0)) << "(10-4)/2 = 3, (8-3)/2 = 2";
    EXPECT_EQ(client.At(6, 4), SourceColour(3, 2));
    EXPECT_EQ(client.At(2, 2), kDialogColour);
  }
  {
    // Narrower than the bitmap: no horizontal offset.
    Canvas client(3, 7, kDialogColour);
    DrawBackground(client.Dc(), m_bitmap, CBDialog::Center, 3, 7);
    EXPECT_EQ(client.At(0, 2), SourceColour(0, 0));
    EXPECT_EQ(client.At(2, 4), SourceColour(2, 2));
  }
  {
    Canvas client(8, 6, kDialogColour);
    DrawBackground(client.Dc(), m_bitmap, CBDialog::Stretch, 8, 6);
    EXPECT_EQ(client.At(0, 0), SourceColour(0, 0));
    EXPECT_EQ(client.At(7, 5), SourceColour(3, 2));
    EXPECT_EQ(client.At(3, 3), SourceColour(1, 1));
  }
}

TEST_F(BackgroundTest, AnyOtherModeDrawsNothing) {
  for (const int mode : {4, -1, 100}) {
    Canvas client(10, 8, kDialogColour);
    DrawBackground(client.Dc(), m_bitmap, mode, 10, 8);
    EXPECT_EQ(client.At(0, 0), kDialogColour) << mode;
  }
}

}  // namespace
}  // namespace brindel::win32
