// The seven indicators of the main window and the one operation the signal
// logic needs of them.
#pragma once

#include <array>

namespace brindel {

// Control IDs of the indicator pictures.
enum IndicatorId : int {
  IDC_PIC_GREEN = 1017,
  IDC_PIC_AMBER = 1013,
  IDC_PIC_RED = 1014,
  IDC_PIC_LAMPS_DARK = 1012,
  IDC_PIC_WALK = 1011,
  IDC_PIC_DONT_WALK = 132,
  IDC_PIC_PED_DARK = 1016,
};

struct IndicatorInfo {
  int controlId;
  int bitmapId;
  const char* name;  // accessible name
};

// In the order UpdateIndicators sets them.
inline constexpr std::array<IndicatorInfo, 7> kIndicators = {{
    {IDC_PIC_GREEN, 146, "Green lamp"},
    {IDC_PIC_AMBER, 148, "Amber lamp"},
    {IDC_PIC_RED, 147, "Red lamp"},
    {IDC_PIC_LAMPS_DARK, 149, "Lamps dark"},
    {IDC_PIC_WALK, 131, "Walk"},
    {IDC_PIC_DONT_WALK, 130, "Don't walk"},
    {IDC_PIC_PED_DARK, 142, "Pedestrian signal dark"},
}};

class IndicatorHost {
 public:
  virtual ~IndicatorHost() = default;
  // Shows (SW_SHOWNORMAL) or hides (SW_HIDE) the indicator with this control ID.
  virtual void ShowIndicator(int controlId, bool show) = 0;
};

}  // namespace brindel
