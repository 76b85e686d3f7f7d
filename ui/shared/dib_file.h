// Reads the two picture files the window ships, a bitmap file (.bmp) and an
// icon file (.ico), as views into their bytes: no copy, no conversion, so a
// window can keep each picture at its own depth. Only what these files use
// is read (uncompressed 1, 4, 8, 24 and 32 bits per pixel, PNG images inside
// an icon); anything else is refused and the caller falls back to its
// toolkit's general loader. Layouts: BITMAPFILEHEADER, BITMAPINFOHEADER and
// ICONDIR/ICONDIRENTRY as the Windows SDK's wingdi.h and the icon format
// documentation define them; an icon's bitmap has twice its height (colour
// rows, then a 1-bit mask).
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace brindel {

using Bytes = std::span<const std::uint8_t>;

struct DibView {
  int width = 0;
  int height = 0;  // rows of colour, without an icon's mask
  int bitCount = 0;
  Bytes palette;        // blue, green, red, unused: four bytes a colour
  Bytes bits;           // the colour rows, bottom row first
  std::size_t stride = 0;  // bytes per row, a multiple of four
  Bytes mask;           // an icon's 1-bit transparency rows, bottom first; empty otherwise

  // Row `y` counted from the top.
  [[nodiscard]] const std::uint8_t* Row(int y) const {
    return bits.data() + static_cast<std::size_t>(height - 1 - y) * stride;
  }
  // An icon's mask bit at (x, y) from the top: true where the pixel is transparent.
  [[nodiscard]] bool Masked(int x, int y) const;
  // Colour index `i` as 0xRRGGBB.
  [[nodiscard]] std::uint32_t PaletteColour(std::size_t i) const;
  [[nodiscard]] std::size_t PaletteSize() const { return palette.size() / 4; }
};

// A bitmap file, with its BITMAPFILEHEADER.
std::optional<DibView> ReadBitmapFile(Bytes file);
// One image of an icon file: the bitmap without a file header, height doubled.
std::optional<DibView> ReadIconBitmap(Bytes image);

struct IconEntry {
  int width = 0;   // 256 where the directory says 0
  int height = 0;
  int bitCount = 0;
  bool png = false;  // the image is a PNG file, not a bitmap
  Bytes image;
};
// The images an icon file lists; empty when it is no icon file or an entry
// lies outside it.
std::vector<IconEntry> ReadIconDirectory(Bytes file);

}  // namespace brindel
