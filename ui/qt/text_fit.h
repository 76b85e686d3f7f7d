// Keeping every word whole whatever font the system gives. The window is laid
// out for Liberation Sans (the metric twin of Arial and of the dialog font's
// usual face); where fontconfig hands out a wider face, such as DejaVu Sans on
// a bare Debian, a control whose words would be cut or wrap onto more lines
// than they are laid out for takes its face a pixel size or more smaller.
// Where the words fit, the font is left exactly as it was.
#pragma once

#include <span>

#include <QFont>
#include <QString>

class QWidget;

namespace brindel {

// A text a control shows, and how many lines the layout gives it.
struct TextDemand {
  QString text;
  int lines = 1;
};

// Lines the text takes wrapped at word breaks within width, as a label
// draws it; -1 when one word alone is wider than width (it would be cut).
int WrappedLineCount(const QFont& font, const QString& text, int width);

// Every text within lines, each line within width, all lines within height.
bool TextsFit(const QFont& font, std::span<const TextDemand> texts, int width, int height);

// The font if the texts fit; else the same face at the largest smaller pixel
// size at which they do, down to kSmallestFitPercent of the size asked for
// (below that the smallest, and the words may still be cut).
QFont FittingFont(const QFont& font, std::span<const TextDemand> texts, int width, int height);
inline constexpr int kSmallestFitPercent = 60;

// The width and height a control's words have inside it: a label's whole
// rectangle, a button's contents, a group box's title from its inset on.
QSize TextRoom(const QWidget& control);

// Gives the control the fitting font for its own text (one line) when it
// has a text to fit; pictures, lists and sliders are left alone.
void FitOwnText(QWidget& control);

}  // namespace brindel
