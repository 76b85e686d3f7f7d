// Where the bundled bitmaps and the icon are found among the Qt resources.
#pragma once

#include <QString>

namespace brindel {

// scale 2 names the double-size drawing (":/res/143@2x.bmp").
inline QString BitmapResourcePath(int bitmapId, int scale = 1) {
  if (scale == 1) return QStringLiteral(":/res/%1.bmp").arg(bitmapId);
  return QStringLiteral(":/res/%1@%2x.bmp").arg(bitmapId).arg(scale);
}
inline QString IconResourcePath(int iconId) { return QStringLiteral(":/res/%1.ico").arg(iconId); }

}  // namespace brindel
