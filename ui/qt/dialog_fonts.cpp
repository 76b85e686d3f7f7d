#include "dialog_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace brindel {

namespace {

void SubstituteIfMissing(const QString& face, const QStringList& standIns) {
  if (QFontDatabase::hasFamily(face)) return;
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
