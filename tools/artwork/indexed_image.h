// Palette reduction and the small file writers used by the artwork generator.
#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace artwork {

// An image reduced to a palette: one palette index per pixel, rows top-down.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;        // at most the requested number of colours
    std::vector<unsigned char> index; // width * height entries

    QRgb pixel(int x, int y) const { return palette[index[static_cast<size_t>(y) * width + x]]; }
    QImage toImage() const;
};

// Reduces an opaque image to at most maxColours colours. A pixel with a pinned
// colour keeps exactly that colour (used so that pictures which sit over the
// background reproduce it bit for bit); the remaining palette slots are fitted
// to the other pixels by median cut followed by k-means refinement.
IndexedImage reducePalette(const QImage &image, int maxColours,
                           const std::vector<std::optional<QRgb>> &pinned = {});

// Uncompressed Windows bitmaps: 4 or 8 bits per pixel with a full palette
// (16 or 256 entries), or 24 bits per pixel.
bool writeIndexedBmp(const QString &path, const IndexedImage &image, int bitsPerPixel);
bool writeTrueColourBmp(const QString &path, const QImage &image);

// One image of a Windows icon: 8 bits per pixel (256 colours, shape from
// the AND mask: pixels with alpha below one half are transparent) or 32
// (alpha blended; a 256-pixel one is stored as PNG).
struct IconEntry {
    QImage image; // square, at most 256 pixels
    int bitsPerPixel = 32;
};

// A Windows icon holding the entries in the order given.
bool writeIcon(const QString &path, const std::vector<IconEntry> &entries);

} // namespace artwork
