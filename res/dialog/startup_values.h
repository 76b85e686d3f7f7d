// What the main window starts with, the same in both windows.
#pragma once

namespace brindel {

inline constexpr int kSpeedMin = 1;    // the "Fast" end of the slider
inline constexpr int kSpeedMax = 100;  // the "Slow" end
inline constexpr int kInitialSpeed = 50;
inline constexpr signed char kInitialStateCode = 'A';  // no lamp lit, pedestrian panel dark

}  // namespace brindel
