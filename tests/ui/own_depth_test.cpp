// The bundled pictures as the window reads them itself (ui/shared/dib_file.h):
// the same pixels as the toolkit's own loaders give, kept at their own depth,
// and files it does not read refused rather than misread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include "dib_file.h"
#include "load_bitmap.h"
#include "resource_ids.h"
#include "resource_paths.h"

namespace brindel {
namespace {

QByteArray ResourceFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

Bytes View(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

const int kBitmapIds[] = {IDB_DONT_WALK, IDB_WALK,      IDB_PED_DARK,   IDB_BACKGROUND, IDB_GREEN,
                          IDB_RED,       IDB_AMBER,     IDB_LAMPS_DARK, IDB_BANNER};

TEST(OwnDepth, EveryBitmapHasTheToolkitsPixelsAtItsOwnDepth) {
  for (const int id : kBitmapIds) {
    for (const int scale : {1, 2}) {
      const QString path = BitmapResourcePath(id, scale);
      const std::string name = path.toStdString();
      const QImage ours = DecodeBitmapFile(path);
      const QImage theirs = QImageReader(path, "bmp").read();
      ASSERT_FALSE(ours.isNull()) << name;
      ASSERT_FALSE(theirs.isNull()) << name;
      EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32), theirs.convertToFormat(QImage::Format_RGB32)) << name;
      const std::optional<DibView> dib = ReadBitmapFile(View(ResourceFile(path)));
      ASSERT_TRUE(dib) << name;
      // Indexed pictures stay indexed (Qt's narrowest is 8 bits), others keep their bits.
      EXPECT_EQ(ours.depth(), dib->bitCount <= 8 ? 8 : dib->bitCount) << name;
      EXPECT_EQ(LoadBitmap(id, scale).depth(), ours.depth()) << name << ": the pixmap was converted";
    }
  }
}

TEST(OwnDepth, TheIconHasItsBitmapsThenItsPngAsTheIconLoaderReadsThem) {
  const QString path = IconResourcePath(IDR_MAINFRAME);
  QImageReader reader(path, "ico");
  if (!reader.canRead()) GTEST_SKIP() << "no icon plugin to compare with";
  // The plugin's images by size, the deepest of each in the file (the
  // plugin gives all at 32 bits, and notes the file's depth), as its icon
  // engine keeps them.
  std::map<int, std::pair<int, QImage>> theirs;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    const int depth = image.text(QStringLiteral("_q_icoOrigDepth")).toInt();
    auto& best = theirs[image.width()];
    if (depth > best.first) best = {depth, image};
  }
  QIcon icon = LoadIconBitmaps(IDR_MAINFRAME);
  const auto expectSizes = [&](std::vector<int> sizes, const char* when) {
    std::vector<int> have;
    for (const QSize& size : icon.availableSizes()) have.push_back(size.width());
    std::sort(have.begin(), have.end());
    EXPECT_EQ(have, sizes) << when;
    for (const int size : have) {
      const QImage ours = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      EXPECT_EQ(ours, theirs[size].second.convertToFormat(QImage::Format_ARGB32_Premultiplied)) << when << " " << size;
    }
  };
  expectSizes({16, 24, 32, 48}, "bitmaps");
  AddIconPngImages(icon, IDR_MAINFRAME);
  expectSizes({16, 24, 32, 48, 256}, "with the PNG");
}

// Refusals: each case spoils one field of a real file.
TEST(OwnDepth, FilesItDoesNotReadAreRefused) {
  const QByteArray bitmap = ResourceFile(BitmapResourcePath(IDB_BACKGROUND));
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> spoil;
  };
  const auto put32 = [](QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const Case cases[] = {
      {"not a bitmap file", [](QByteArray& b) { b[0] = 'X'; }},
      {"cut short", [](QByteArray& b) { b.chop(1); }},
      {"run-length compressed", [&](QByteArray& b) { put32(b, 14 + 16, 1); }},
      {"top-down rows", [&](QByteArray& b) { put32(b, 14 + 8, static_cast<std::uint32_t>(-437)); }},
      {"16 bits a pixel", [](QByteArray& b) { b[14 + 14] = 16; }},
      {"more colours than 8 bits index", [&](QByteArray& b) { put32(b, 14 + 32, 257); }},
      {"rows begin inside the colour table", [&](QByteArray& b) { put32(b, 10, 14 + 40 + 4); }},
      {"no width", [&](QByteArray& b) { put32(b, 14 + 4, 0); }},
  };
  ASSERT_TRUE(ReadBitmapFile(View(bitmap)));
  for (const Case& c : cases) {
    QByteArray spoilt = bitmap;
    c.spoil(spoilt);
    EXPECT_FALSE(ReadBitmapFile(View(spoilt))) << c.what;
  }

  const QByteArray icon = ResourceFile(IconResourcePath(IDR_MAINFRAME));
  ASSERT_EQ(ReadIconDirectory(View(icon)).size(), 7U);
  QByteArray outside = icon;
  put32(outside, 6 + 12, static_cast<std::uint32_t>(icon.size()));  // the first image starts at the end
  EXPECT_TRUE(ReadIconDirectory(View(outside)).empty());
  QByteArray cursor = icon;
  cursor[2] = 2;  // a cursor file
  EXPECT_TRUE(ReadIconDirectory(View(cursor)).empty());
}

}  // namespace
}  // namespace brindel
