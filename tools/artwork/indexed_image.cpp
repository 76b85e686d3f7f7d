#include "indexed_image.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

namespace artwork {
namespace {

struct Weighted {
    QRgb colour;
    std::int64_t count;
};

// Green counts most and blue least, roughly as the eye weighs them.
std::int64_t distance(QRgb a, QRgb b)
{
    const std::int64_t dr = qRed(a) - qRed(b);
    const std::int64_t dg = qGreen(a) - qGreen(b);
    const std::int64_t db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

int channel(QRgb c, int axis)
{
    return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c);
}

// Median cut: split the box with the widest weighted spread at its weighted median.
std::vector<QRgb> medianCut(std::vector<Weighted> colours, int boxes)
{
    struct Box {
        size_t begin, end;
    };
    auto spread = [&](const Box &b, int &axis) {
        int best = -1;
        for (int a = 0; a < 3; ++a) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, channel(colours[i].colour, a));
                hi = std::max(hi, channel(colours[i].colour, a));
            }
            if (hi - lo > best) {
                best = hi - lo;
                axis = a;
            }
        }
        std::int64_t weight = 0;
        for (size_t i = b.begin; i < b.end; ++i)
            weight += colours[i].count;
        return static_cast<double>(best) * std::sqrt(static_cast<double>(weight));
    };

    std::vector<Box> list{{0, colours.size()}};
    while (static_cast<int>(list.size()) < boxes) {
        int bestBox = -1, bestAxis = 0;
        double bestScore = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].end - list[i].begin < 2)
                continue;
            int axis = 0;
            const double score = spread(list[i], axis);
            if (score > bestScore) {
                bestScore = score;
                bestBox = static_cast<int>(i);
                bestAxis = axis;
            }
        }
        if (bestBox < 0)
            break;
        Box box = list[bestBox];
        std::sort(colours.begin() + box.begin, colours.begin() + box.end,
                  [&](const Weighted &a, const Weighted &b) {
                      return channel(a.colour, bestAxis) < channel(b.colour, bestAxis);
                  });
        std::int64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            total += colours[i].count;
        std::int64_t running = 0;
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            running += colours[i].count;
            cut = i + 1;
            if (running * 2 >= total)
                break;
        }
        list[bestBox] = {box.begin, cut};
        list.push_back({cut, box.end});
    }

    std::vector<QRgb> result;
    for (const Box &b : list) {
        double r = 0, g = 0, bl = 0, w = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            const double c = static_cast<double>(colours[i].count);
            r += qRed(colours[i].colour) * c;
            g += qGreen(colours[i].colour) * c;
            bl += qBlue(colours[i].colour) * c;
            w += c;
        }
        result.push_back(qRgb(qRound(r / w), qRound(g / w), qRound(bl / w)));
    }
    return result;
}

size_t nearest(const std::vector<QRgb> &palette, QRgb c)
{
    size_t best = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        const std::int64_t d = distance(palette[i], c);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void put16(QByteArray &out, unsigned v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray &out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// BITMAPINFOHEADER; 3780 pixels per metre is 96 dots per inch.
void putInfoHeader(QByteArray &out, int width, int height, int bits, std::uint32_t imageSize,
                   std::uint32_t coloursUsed)
{
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bits));
    put32(out, 0); // BI_RGB
    put32(out, imageSize);
    put32(out, 3780);
    put32(out, 3780);
    put32(out, coloursUsed);
    put32(out, 0);
}

void putPalette(QByteArray &out, const std::vector<QRgb> &palette, size_t entries)
{
    for (size_t i = 0; i < entries; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out.append(static_cast<char>(qBlue(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qRed(c)));
        out.append('\0');
    }
}

int stride(int width, int bits)
{
    return ((width * bits + 31) / 32) * 4;
}

// Pixel rows bottom-up, as Windows bitmaps store them.
QByteArray indexedRows(const IndexedImage &image, int bits)
{
    const int rowBytes = stride(image.width, bits);
    QByteArray rows;
    for (int y = image.height - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < image.width; ++x) {
            const unsigned char v = image.index[static_cast<size_t>(y) * image.width + x];
            if (bits == 8)
                row[x] = static_cast<char>(v);
            else
                row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? v : v << 4));
        }
        rows += row;
    }
    return rows;
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray fileHeader(std::uint32_t fileSize, std::uint32_t pixelOffset)
{
    QByteArray out("BM");
    put32(out, fileSize);
    put32(out, 0);
    put32(out, pixelOffset);
    return out;
}

} // namespace

QImage IndexedImage::toImage() const
{
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, pixel(x, y));
    return out;
}

IndexedImage reducePalette(const QImage &source, int maxColours,
                           const std::vector<std::optional<QRgb>> &pinned)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    IndexedImage out;
    out.width = image.width();
    out.height = image.height();
    const size_t pixels = static_cast<size_t>(out.width) * out.height;
    auto pinnedAt = [&](size_t i) -> std::optional<QRgb> {
        return i < pinned.size() ? pinned[i] : std::nullopt;
    };
    auto colourAt = [&](size_t i) {
        return image.pixel(static_cast<int>(i % out.width), static_cast<int>(i / out.width)) | 0xff000000u;
    };

    std::set<QRgb> fixedSet;
    std::map<QRgb, std::int64_t> freeHistogram;
    for (size_t i = 0; i < pixels; ++i) {
        if (const auto p = pinnedAt(i))
            fixedSet.insert(*p | 0xff000000u);
        else
            ++freeHistogram[colourAt(i)];
    }
    if (static_cast<int>(fixedSet.size()) > maxColours)
        throw std::runtime_error("too many pinned colours");

    std::vector<QRgb> palette(fixedSet.begin(), fixedSet.end());
    const size_t fixedCount = palette.size();
    std::vector<Weighted> freeColours;
    for (const auto &[colour, count] : freeHistogram)
        if (!fixedSet.count(colour))
            freeColours.push_back({colour, count});

    const int freeSlots = maxColours - static_cast<int>(fixedCount);
    if (static_cast<int>(freeColours.size()) <= freeSlots) {
        for (const Weighted &w : freeColours)
            palette.push_back(w.colour);
    } else {
        for (QRgb c : medianCut(freeColours, freeSlots))
            palette.push_back(c);
        // k-means refinement; the pinned entries stay where they are.
        for (int round = 0; round < 12; ++round) {
            std::vector<std::array<double, 4>> sums(palette.size(), {0, 0, 0, 0});
            for (const Weighted &w : freeColours) {
                const size_t k = nearest(palette, w.colour);
                const double c = static_cast<double>(w.count);
                sums[k][0] += qRed(w.colour) * c;
                sums[k][1] += qGreen(w.colour) * c;
                sums[k][2] += qBlue(w.colour) * c;
                sums[k][3] += c;
            }
            bool moved = false;
            for (size_t k = fixedCount; k < palette.size(); ++k) {
                if (sums[k][3] == 0)
                    continue;
                const QRgb c = qRgb(qRound(sums[k][0] / sums[k][3]), qRound(sums[k][1] / sums[k][3]),
                                    qRound(sums[k][2] / sums[k][3]));
                moved = moved || c != palette[k];
                palette[k] = c;
            }
            if (!moved)
                break;
        }
    }

    out.palette = palette;
    out.index.resize(pixels);
    std::map<QRgb, unsigned char> lookup;
    for (size_t i = 0; i < pixels; ++i) {
        const QRgb c = pinnedAt(i) ? (*pinnedAt(i) | 0xff000000u) : colourAt(i);
        auto it = lookup.find(c);
        if (it == lookup.end())
            it = lookup.emplace(c, static_cast<unsigned char>(nearest(palette, c))).first;
        out.index[i] = it->second;
    }
    return out;
}

bool writeIndexedBmp(const QString &path, const IndexedImage &image, int bits)
{
    const size_t entries = bits == 8 ? 256 : 16;
    if ((bits != 8 && bits != 4) || image.palette.size() > entries)
        return false;
    const QByteArray rows = indexedRows(image, bits);
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(entries) * 4;
    QByteArray out = fileHeader(offset + static_cast<std::uint32_t>(rows.size()), offset);
    putInfoHeader(out, image.width, image.height, bits, static_cast<std::uint32_t>(rows.size()),
                  static_cast<std::uint32_t>(entries));
    putPalette(out, image.palette, entries);
    out += rows;
    return save(path, out);
}

bool writeTrueColourBmp(const QString &path, const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = stride(image.width(), 24);
    QByteArray rows;
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            row[3 * x] = static_cast<char>(qBlue(c));
            row[3 * x + 1] = static_cast<char>(qGreen(c));
            row[3 * x + 2] = static_cast<char>(qRed(c));
        }
        rows += row;
    }
    const std::uint32_t offset = 14 + 40;
    QByteArray out = fileHeader(offset + static_cast<std::uint32_t>(rows.size()), offset);
    putInfoHeader(out, image.width(), image.height(), 24, static_cast<std::uint32_t>(rows.size()), 0);
    out += rows;
    return save(path, out);
}

namespace {

// The AND mask: set where the image is transparent (alpha below one half),
// so that systems which ignore the alpha channel still show the right shape.
QByteArray iconMask(const QImage &argb)
{
    const int w = argb.width(), h = argb.height();
    const int maskStride = stride(w, 1);
    QByteArray mask;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(argb.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        mask += row;
    }
    return mask;
}

QByteArray paletteIconBody(const QImage &argb)
{
    const int w = argb.width(), h = argb.height();
    // Transparent pixels must be black in the colour image, since the
    // system combines it with the screen by XOR where the mask is set.
    QImage opaque(w, h, QImage::Format_RGB32);
    std::vector<std::optional<QRgb>> pinned(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = argb.pixel(x, y);
            opaque.setPixel(x, y, qRgb(qRed(c), qGreen(c), qBlue(c)));
            if (qAlpha(c) < 128)
                pinned[static_cast<size_t>(y) * w + x] = qRgb(0, 0, 0);
        }
    const IndexedImage indexed = reducePalette(opaque, 256, pinned);
    const QByteArray colourRows = indexedRows(indexed, 8);
    const QByteArray mask = iconMask(argb);
    QByteArray body;
    putInfoHeader(body, w, 2 * h, 8, static_cast<std::uint32_t>(colourRows.size() + mask.size()), 256);
    putPalette(body, indexed.palette, 256);
    body += colourRows;
    body += mask;
    return body;
}

// Blue, green, red, alpha (not premultiplied), rows bottom-up, then the mask.
QByteArray trueColourIconBody(const QImage &argb)
{
    const int w = argb.width(), h = argb.height();
    QByteArray colourRows;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = argb.pixel(x, y);
            colourRows.append(static_cast<char>(qBlue(c)));
            colourRows.append(static_cast<char>(qGreen(c)));
            colourRows.append(static_cast<char>(qRed(c)));
            colourRows.append(static_cast<char>(qAlpha(c)));
        }
    const QByteArray mask = iconMask(argb);
    QByteArray body;
    putInfoHeader(body, w, 2 * h, 32, static_cast<std::uint32_t>(colourRows.size() + mask.size()), 0);
    body += colourRows;
    body += mask;
    return body;
}

// A 256-pixel image as a PNG stream, as Windows Vista and later read it: a
// quarter of a megabyte less than the same image as a bitmap.
QByteArray pngIconBody(const QImage &argb)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    argb.save(&buffer, "PNG");
    return png;
}

} // namespace

bool writeIcon(const QString &path, const std::vector<IconEntry> &entries)
{
    std::vector<QByteArray> bodies;
    for (const IconEntry &entry : entries) {
        const QImage argb = entry.image.convertToFormat(QImage::Format_ARGB32);
        if (argb.width() != argb.height() || argb.width() > 256 || (entry.bitsPerPixel != 8 && entry.bitsPerPixel != 32))
            return false;
        if (entry.bitsPerPixel == 8)
            bodies.push_back(paletteIconBody(argb));
        else if (argb.width() == 256)
            bodies.push_back(pngIconBody(argb));
        else
            bodies.push_back(trueColourIconBody(argb));
        if (bodies.back().isEmpty())
            return false;
    }

    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, static_cast<unsigned>(entries.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QImage &image = entries[i].image;
        out.append(static_cast<char>(image.width() & 0xff)); // 0 means 256
        out.append(static_cast<char>(image.height() & 0xff));
        out.append('\0'); // 0: 256 colours or more
        out.append('\0');
        put16(out, 1);
        put16(out, static_cast<unsigned>(entries[i].bitsPerPixel));
        put32(out, static_cast<std::uint32_t>(bodies[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const QByteArray &b : bodies)
        out += b;
    return save(path, out);
}

} // namespace artwork
