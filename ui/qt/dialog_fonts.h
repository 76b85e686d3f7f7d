// The window's two fonts: the dialog font (8 pt "MS Shell Dlg") and the status
// line's 10 pt bold "Arial". Where those faces are missing, metric-compatible
// or plain sans faces stand in through Qt's font substitution table.
#pragma once

#include <QFont>
#include <QString>

namespace brindel {

inline constexpr const char* kStatusFontFace = "Arial";
inline constexpr int kStatusFontPointSize = 10;

// Adds the stand-ins once (used only where a face is missing), unless some
// are set already.
void InstallFontSubstitutions();

QFont DialogFont(const QString& face, int pointSize);
QFont StatusFont();

}  // namespace brindel
