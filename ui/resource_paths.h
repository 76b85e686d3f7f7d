// Where the bundled bitmaps and the icon are found among the Qt resources.
#pragma once

#include <QString>

namespace brindel {

inline QString BitmapResourcePath(int bitmapId) { return QStringLiteral(":/res/%1.bmp").arg(bitmapId); }
inline QString IconResourcePath(int iconId) { return QStringLiteral(":/res/%1.ico").arg(iconId); }

}  // namespace brindel
