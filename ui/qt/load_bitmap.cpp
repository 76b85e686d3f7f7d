#include "load_bitmap.h"

#include <QFile>

#include "resource_paths.h"

namespace brindel {

QPixmap LoadBitmap(int bitmapId, qreal devicePixelRatio) {
  if (devicePixelRatio >= 2.0) {
    const QString doubleSize = BitmapResourcePath(bitmapId, 2);
    if (QFile::exists(doubleSize)) {
      QPixmap bitmap(doubleSize);
      if (!bitmap.isNull()) {
        bitmap.setDevicePixelRatio(2.0);
        return bitmap;
      }
    }
  }
  return QPixmap(BitmapResourcePath(bitmapId));
}

}  // namespace brindel
