// Numeric IDs of the main window's resources and controls, and the picture
// controls of the seven indicators.
#pragma once

#include <array>

namespace brindel {

// <windows.h> has these two as macros of the same values.
#ifndef IDOK
inline constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
inline constexpr int IDCANCEL = 2;
#endif
inline constexpr int IDC_STATIC = -1;  // controls the program never addresses

inline constexpr int IDR_MAINFRAME = 128;  // application icon
inline constexpr int IDD_BRINDEL_DIALOG = 102;
inline constexpr int IDB_BACKGROUND = 143;
inline constexpr int IDB_BANNER = 151;
inline constexpr int IDB_GREEN = 146;
inline constexpr int IDB_RED = 147;
inline constexpr int IDB_AMBER = 148;
inline constexpr int IDB_LAMPS_DARK = 149;
inline constexpr int IDB_DONT_WALK = 130;
inline constexpr int IDB_WALK = 131;
inline constexpr int IDB_PED_DARK = 142;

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

// In the signal logic's indicator order: the three lamps, the dark head, then
// walk, don't walk and the dark pedestrian signal (the two are matched in
// ui/shared/indicator_pictures.h).
inline constexpr std::array<IndicatorInfo, 7> kIndicators = {{
    {IDC_PIC_GREEN, IDB_GREEN, "Green lamp"},
    {IDC_PIC_AMBER, IDB_AMBER, "Amber lamp"},
    {IDC_PIC_RED, IDB_RED, "Red lamp"},
    {IDC_PIC_LAMPS_DARK, IDB_LAMPS_DARK, "Lamps dark"},
    {IDC_PIC_WALK, IDB_WALK, "Walk"},
    {IDC_PIC_DONT_WALK, IDB_DONT_WALK, "Don't walk"},
    {IDC_PIC_PED_DARK, IDB_PED_DARK, "Pedestrian signal dark"},
}};

inline constexpr int IDC_RUN = 1015;
inline constexpr int IDC_STOP = 1018;
inline constexpr int IDC_STATUS = 1023;
inline constexpr int IDC_SPEED = 1024;
inline constexpr int IDC_PORT = 1027;

}  // namespace brindel
