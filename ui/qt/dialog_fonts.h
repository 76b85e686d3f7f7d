// The window's two fonts: the dialog font (8 pt "MS Shell Dlg") and the status
// line's 10 pt bold "Arial". Where those faces are missing, metric-compatible
// or plain sans faces stand in: the font names the first of them installed.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include <QFont>
#include <QString>

#include "target_polling.h"

namespace brindel {

inline constexpr const char* kStatusFontFace = "Arial";
inline constexpr int kStatusFontPointSize = 10;

// Adds the stand-ins once (used only where a face is missing), unless some
// are set already.
void InstallFontSubstitutions();

QFont DialogFont(const QString& face, int pointSize);
QFont StatusFont();

// The status line's texts and the lines each takes in the face the window is
// laid out for (10 pt bold Arial or Liberation Sans in 125 x 44 pixels): the
// long two wrap once, the rest stay on one line whatever face stands in.
struct StatusTextLines {
  std::string_view text;
  int lines;
};
inline constexpr std::array<StatusTextLines, 5> kStatusTextLines = {{
    {kStatusConnected, 1},
    {kStatusConnectFailed, 2},
    {kStatusResponding, 1},
    {kStatusNotResponding, 2},
    {kStatusStopped, 1},
}};
static_assert(kStatusTextLines.size() == kStatusTexts.size(), "every status text has its lines");

}  // namespace brindel
