#include "dialog_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace brindel {

namespace {

// Substitutes are tried only when the face itself is missing, so adding them
// needs no look-up in the font database.
void SubstituteIfMissing(const QString& face, const QStringList& standIns) {
  if (!QFont::substitutes(face).isEmpty()) return;
  QFont::insertSubstitutions(face, standIns);
}

// A font naming a face the database holds is matched at once. One naming a
// missing face sends Qt to fontconfig for that name's fallback list (a
// substitution and a sort over every installed font), and again for the
// stand-in it settles on, before the first paint; so the face asked for is
// the one that matching would settle on: the first of the face and its
// stand-ins that is installed. None installed: the face as named, and Qt's
// own fallbacks choose as before.
QString InstalledFace(const QString& face) {
  QStringList candidates{face};
  candidates += QFont::substitutes(face);
  const QStringList installed = QFontDatabase::families();
  for (const QString& candidate : candidates) {
    for (const QString& family : installed) {
      // A family with more than one foundry is listed once per foundry, as "Family [Foundry]".
      // Spelled as installed: Qt keeps stand-ins in lower case.
      const QString name = family.left(family.indexOf(QLatin1String(" [")));
      if (name.compare(candidate, Qt::CaseInsensitive) == 0) return name;
    }
  }
  return face;
}

// weight -1: left unset, as QFont's own constructor leaves it.
QFont SansFont(const QString& face, int pointSize, int weight) {
  InstallFontSubstitutions();
  QFont font(InstalledFace(face), pointSize, weight);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

void InstallFontSubstitutions() {
  SubstituteIfMissing(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
  SubstituteIfMissing(QStringLiteral("MS Shell Dlg"),
                      {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont DialogFont(const QString& face, int pointSize) { return SansFont(face, pointSize, -1); }

QFont StatusFont() { return SansFont(QString::fromLatin1(kStatusFontFace), kStatusFontPointSize, QFont::Bold); }

}  // namespace brindel
