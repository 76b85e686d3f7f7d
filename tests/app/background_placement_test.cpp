// Where each background mode puts the bitmap, as both windows draw it.
#include "background_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindel {
namespace {

// The blocks drawn, as "x,y WxH" (or "stretch"), in order.
std::vector<std::string> Placed(int mode, int W, int H, int w, int h) {
  std::vector<std::string> drawn;
  PlaceBackground(
      mode, W, H, w, h,
      [&](int x, int y, int width, int height) {
        drawn.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
      },
      [&] { drawn.emplace_back("stretch"); });
  return drawn;
}

TEST(BackgroundPlacement, EachModePlacesTheBitmapWhereItBelongs) {
  using Blocks = std::vector<std::string>;
  const struct {
    const char* name;
    int mode, W, H, w, h;
    Blocks expected;
  } cases[] = {
      {"top-left: the bitmap at its size", TopLeft, 10, 8, 4, 3, {"0,0 4x3"}},
      {"tiles: client-sized blocks a bitmap apart", Tile, 10, 8, 6, 5, {"0,0 10x8", "6,0 10x8", "0,5 10x8", "6,5 10x8"}},
      {"centred in both directions", Center, 10, 8, 4, 2, {"3,3 10x8"}},
      {"centred, larger in one direction: offset 0 there", Center, 3, 7, 4, 2, {"0,2 3x7"}},
      {"stretched to the whole area", Stretch, 8, 6, 4, 3, {"stretch"}},
      {"an unknown mode draws nothing", 4, 10, 8, 4, 3, {}},
      {"no height: no rows", Tile, 10, 0, 4, 3, {}},
      // A bitmap that has no width or height would never step the tiles on.
      {"a bitmap without width", Tile, 10, 8, 0, 3, {}},
      {"a bitmap without height", Tile, 10, 8, 4, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Placed(c.mode, c.W, c.H, c.w, c.h), c.expected);
  }
}

}  // namespace
}  // namespace brindel
