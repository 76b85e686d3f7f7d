#include "load_bitmap.h"

#include <algorithm>
#include <array>
#include <map>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QResource>

#include "dib_file.h"
#include "resource_paths.h"

namespace brindel {
namespace {

// A resource's bytes where they lie in the program, uncompressed; `keep`
// holds them when the resource had to be inflated.
Bytes ResourceBytes(const QString& path, QByteArray& keep) {
  const QResource resource(path);
  if (!resource.isValid()) return {};
  if (resource.compressionAlgorithm() == QResource::NoCompression) {
    return {reinterpret_cast<const std::uint8_t*>(resource.data()), static_cast<std::size_t>(resource.size())};
  }
  keep = resource.uncompressedData();
  return {reinterpret_cast<const std::uint8_t*>(keep.constData()), static_cast<std::size_t>(keep.size())};
}

QList<QRgb> ColourTable(const DibView& dib) {
  QList<QRgb> table;
  table.reserve(static_cast<qsizetype>(dib.PaletteSize()));
  for (std::size_t i = 0; i < dib.PaletteSize(); ++i) table.push_back(0xFF000000U | dib.PaletteColour(i));
  return table;
}

// Index of pixel x of a row of 1, 4 or 8 bits a pixel.
unsigned IndexAt(const std::uint8_t* row, int x, int bitCount) {
  const auto ux = static_cast<unsigned>(x);
  switch (bitCount) {
    case 1: return (row[ux / 8] >> (7 - ux % 8)) & 1U;
    case 4: return (ux % 2 == 0 ? row[ux / 2] >> 4U : row[ux / 2]) & 0x0FU;
    default: return row[ux];
  }
}

// The colour rows top down at the picture's own depth: indexed pictures keep
// 8 bits a pixel (Qt has no 4-bit format), 24-bit ones stay 24-bit.
QImage PictureOf(const DibView& dib) {
  if (dib.bitCount <= 8) {
    QImage image(dib.width, dib.height, QImage::Format_Indexed8);
    if (image.isNull()) return {};
    image.setColorTable(ColourTable(dib));
    const auto colours = static_cast<unsigned>(dib.PaletteSize());
    // A full 8-bit table takes every index: the rows copy as they are.
    const bool copyRows = dib.bitCount == 8 && colours == 256;
    // Each index as it is kept: one past the table reads as the first colour.
    std::array<uchar, 256> kept{};
    for (unsigned i = 0; i < kept.size(); ++i) kept[i] = static_cast<uchar>(i < colours ? i : 0);
    for (int y = 0; y < dib.height; ++y) {
      const std::uint8_t* from = dib.Row(y);
      uchar* to = image.scanLine(y);
      if (copyRows) {
        std::copy_n(from, dib.width, to);
      } else if (dib.bitCount == 8) {
        for (int x = 0; x < dib.width; ++x) to[x] = kept[from[x]];
      } else if (dib.bitCount == 4) {
        // Two pixels a byte, the left one in the high half.
        const int pairs = dib.width / 2;
        for (int i = 0; i < pairs; ++i) {
          to[2 * i] = kept[from[i] >> 4U];
          to[2 * i + 1] = kept[from[i] & 0x0FU];
        }
        if (dib.width % 2 != 0) to[dib.width - 1] = kept[from[pairs] >> 4U];
      } else {
        for (int x = 0; x < dib.width; ++x) to[x] = kept[IndexAt(from, x, dib.bitCount)];
      }
    }
    return image;
  }
  const QImage::Format format = dib.bitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
  QImage image(dib.width, dib.height, format);
  if (image.isNull()) return {};
  const std::size_t rowBytes = static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(dib.bitCount / 8);
  for (int y = 0; y < dib.height; ++y) std::copy_n(dib.Row(y), rowBytes, image.scanLine(y));
  return image;
}

// An icon's image with its transparency: the alpha bytes of a 32-bit one
// where it has any, else the mask.
QImage IconImageOf(const DibView& dib) {
  QImage image(dib.width, dib.height, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  bool anyAlpha = false;
  for (int y = 0; y < dib.height; ++y) {
    const std::uint8_t* from = dib.Row(y);
    auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.width; ++x) {
      if (dib.bitCount == 32) {
        const std::uint8_t* p = from + static_cast<std::size_t>(x) * 4;
        to[x] = qRgba(p[2], p[1], p[0], p[3]);
        anyAlpha = anyAlpha || p[3] != 0;
      } else if (dib.bitCount == 24) {
        const std::uint8_t* p = from + static_cast<std::size_t>(x) * 3;
        to[x] = qRgb(p[2], p[1], p[0]);
      } else {
        const unsigned index = IndexAt(from, x, dib.bitCount);
        to[x] = index < dib.PaletteSize() ? 0xFF000000U | dib.PaletteColour(index) : 0xFF000000U;
      }
    }
  }
  if (!anyAlpha) {
    for (int y = 0; y < dib.height; ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < dib.width; ++x) {
        if (dib.Masked(x, y)) row[x] = 0;
      }
    }
  }
  return image;
}

QPixmap AtOwnDepth(const QImage& image) { return QPixmap::fromImage(image, Qt::NoFormatConversion); }

QPixmap LoadAtOwnDepth(const QString& path) {
  const QImage picture = DecodeBitmapFile(path);
  // Not a file dib_file.h reads: the toolkit's loader, at the screen's depth.
  return picture.isNull() ? QPixmap(path) : AtOwnDepth(picture);
}

}  // namespace

QImage DecodeBitmapFile(const QString& path) {
  QByteArray keep;
  const std::optional<DibView> dib = ReadBitmapFile(ResourceBytes(path, keep));
  return dib ? PictureOf(*dib) : QImage();
}

QPixmap LoadBitmap(int bitmapId, qreal devicePixelRatio) {
  if (devicePixelRatio >= 2.0) {
    const QString doubleSize = BitmapResourcePath(bitmapId, 2);
    if (QFile::exists(doubleSize)) {
      QPixmap bitmap = LoadAtOwnDepth(doubleSize);
      if (!bitmap.isNull()) {
        bitmap.setDevicePixelRatio(2.0);
        return bitmap;
      }
    }
  }
  return LoadAtOwnDepth(BitmapResourcePath(bitmapId));
}

QIcon LoadIconBitmaps(int iconId) {
  QByteArray keep;
  // The deepest bitmap of each size.
  std::map<std::pair<int, int>, std::pair<int, DibView>> deepest;
  for (const IconEntry& entry : ReadIconDirectory(ResourceBytes(IconResourcePath(iconId), keep))) {
    if (entry.png) continue;
    const std::optional<DibView> dib = ReadIconBitmap(entry.image);
    if (!dib) continue;
    auto& best = deepest[{dib->width, dib->height}];
    if (dib->bitCount > best.first) best = {dib->bitCount, *dib};
  }
  QIcon icon;
  for (const auto& [size, best] : deepest) {
    const QImage image = IconImageOf(best.second);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void AddIconPngImages(QIcon& icon, int iconId) {
  QByteArray keep;
  for (const IconEntry& entry : ReadIconDirectory(ResourceBytes(IconResourcePath(iconId), keep))) {
    if (!entry.png) continue;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(entry.image.data()),
                                               static_cast<qsizetype>(entry.image.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    // Told the format, the reader would still ask every image plugin
    // whether it reads PNG, loading each of them; the built-in one does.
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
}

}  // namespace brindel
