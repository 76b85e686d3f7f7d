// Loads the bundled pictures for the screen they are shown on, at their own
// depth (a 4- or 8-bit bitmap stays 8 bits a pixel with its colour table) and
// without the toolkit's image plugins, which the bitmaps do not need.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace brindel {

// The bitmap with this resource ID. Where the pixel ratio is 2 or more its
// double-size drawing is taken when there is one, marked with ratio 2 so that
// it keeps the original's size in the window.
QPixmap LoadBitmap(int bitmapId, qreal devicePixelRatio);

// A bitmap file's picture at its own depth; a null image when the file is not
// one that dib_file.h reads.
QImage DecodeBitmapFile(const QString& path);

// The icon's bitmap images, one a size (the deepest), as the window shows first.
QIcon LoadIconBitmaps(int iconId);
// Adds the icon's PNG images (the large sizes, for task switchers), through
// the toolkit's loader; for after the first paint.
void AddIconPngImages(QIcon& icon, int iconId);

}  // namespace brindel
