#include "dialog_fonts.h"

#include <QStringList>

namespace brindel {

namespace {

// Substitutes are tried only when the face itself is missing, so adding them
// needs no look-up in the font database (that would load it before the first
// paint needs it).
void SubstituteIfMissing(const QString& face, const QStringList& standIns) {
  if (!QFont::substitutes(face).isEmpty()) return;
  QFont::insertSubstitutions(face, standIns);
}

}  // namespace

void InstallFontSubstitutions() {
  SubstituteIfMissing(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
  SubstituteIfMissing(QStringLiteral("MS Shell Dlg"),
                      {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont DialogFont(const QString& face, int pointSize) {
  InstallFontSubstitutions();
  QFont font(face, pointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont StatusFont() {
  InstallFontSubstitutions();
  QFont font(QString::fromLatin1(kStatusFontFace), kStatusFontPointSize, QFont::Bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace brindel
