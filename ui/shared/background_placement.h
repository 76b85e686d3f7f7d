// Where a dialog's background bitmap goes, by mode, the same for both windows:
// each window copies and stretches with its own drawing calls.
#pragma once

namespace brindel {

enum BackgroundMode : int { Tile = 0, Center = 1, Stretch = 2, TopLeft = 3 };

// A W x H client area and a w x h bitmap, drawn from the bitmap's top-left
// corner: copy(x, y, width, height) once for each block, stretch() for the
// whole area; any other mode draws nothing.
template <typename Copy, typename StretchAll>
void PlaceBackground(int mode, int W, int H, int w, int h, Copy copy, StretchAll stretch) {
  switch (mode) {
    case Tile:
      // Each copy is a client-sized block: past the bitmap's edge lands what
      // the copy finds there, and the next tile overdraws it. A bitmap of no
      // size would never step on.
      if (H > 0 && w > 0 && h > 0) {
        for (int y = 0; y < H; y += h) {
          for (int x = 0; x < W; x += w) copy(x, y, W, H);
        }
      }
      break;
    case Center:
      copy(w < W ? (W - w) / 2 : 0, h < H ? (H - h) / 2 : 0, W, H);
      break;
    case Stretch:
      stretch();
      break;
    case TopLeft:
      copy(0, 0, w, h);
      break;
    default:
      break;
  }
}

}  // namespace brindel
