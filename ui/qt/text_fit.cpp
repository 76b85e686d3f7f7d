#include "text_fit.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QWidget>

#include "dialog_builder.h"

namespace brindel {

int WrappedLineCount(const QFont& font, const QString& text, int width) {
  // The same wrapping a label's word wrap asks of the painter: at word breaks,
  // a word too long for the line overflowing it rather than broken.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  bool cut = false;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // naturalTextWidth leaves out the trailing space a wrapped line ends with.
    if (line.naturalTextWidth() > width) cut = true;
    ++lines;
  }
  layout.endLayout();
  return cut ? -1 : std::max(lines, 1);
}

bool TextsFit(const QFont& font, std::span<const TextDemand> texts, int width, int height) {
  const QFontMetrics metrics(font);
  for (const TextDemand& demand : texts) {
    const int lines = WrappedLineCount(font, demand.text, width);
    if (lines < 0 || lines > demand.lines) return false;
    // A label draws its lines one line spacing apart; the last needs only its height.
    if ((lines - 1) * metrics.lineSpacing() + metrics.height() > height) return false;
  }
  return true;
}

QFont FittingFont(const QFont& font, std::span<const TextDemand> texts, int width, int height) {
  if (TextsFit(font, texts, width, height)) return font;
  const int asked = QFontInfo(font).pixelSize();
  const int smallest = std::max(1, asked * kSmallestFitPercent / 100);
  QFont smaller = font;
  for (int pixels = asked - 1; pixels >= smallest; --pixels) {
    smaller.setPixelSize(pixels);
    if (TextsFit(smaller, texts, width, height)) return smaller;
  }
  return smaller;
}

QSize TextRoom(const QWidget& control) {
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
  }
  if (qobject_cast<const QGroupBox*>(&control) != nullptr) {
    // The title's line, from its inset to the frame's far side.
    return {control.width() - kGroupTitleInset - 2 * kGroupTitlePadding, control.height()};
  }
  return control.contentsRect().size();
}

void FitOwnText(QWidget& control) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    text = label->text();
  } else if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    text = button->text();
  } else if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
    text = group->title();
  }
  if (text.isEmpty()) return;
  const TextDemand demand{text, 1};
  const QSize room = TextRoom(control);
  const QFont fitting = FittingFont(control.font(), {&demand, 1}, room.width(), room.height());
  // Set only when it differs, so a control that fits keeps following the dialog's font.
  if (fitting != control.font()) control.setFont(fitting);
}

}  // namespace brindel
