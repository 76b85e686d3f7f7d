// Dialog units to pixels, as the dialog manager maps a template: horizontal
// units are a quarter of the font's average character width, vertical units an
// eighth of its height. The Qt window fixes the dialog font's base units at
// 6 x 13 pixels so every control lands where the artwork expects; high-DPI
// scaling is left to Qt. The Windows dialog manager measures its own font.
#pragma once

namespace brindel {

inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

// a * b / c rounded half away from zero, as the platform's MulDiv.
constexpr int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int>((product + (negative ? -half : half)) / c);
}

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Position and size are mapped independently, as the dialog manager does.
constexpr int DialogUnitsToPixelsX(int units) { return MulDiv(units, kBaseUnitX, 4); }
constexpr int DialogUnitsToPixelsY(int units) { return MulDiv(units, kBaseUnitY, 8); }

constexpr PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy) {
  return {DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(cx),
          DialogUnitsToPixelsY(cy)};
}

static_assert(DialogUnitsToPixelsX(349) == 524 && DialogUnitsToPixelsY(305) == 496);

}  // namespace brindel
