// Numeric IDs of the main window's resources and controls. The indicator
// pictures' IDs live with the signal logic (signal/indicators.h).
#pragma once

#include "indicators.h"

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

inline constexpr int IDC_RUN = 1015;
inline constexpr int IDC_STOP = 1018;
inline constexpr int IDC_STATUS = 1023;
inline constexpr int IDC_SPEED = 1024;
inline constexpr int IDC_PORT = 1027;

}  // namespace brindel
