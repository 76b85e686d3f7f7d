#include "dib_file.h"

namespace brindel {
namespace {

std::uint32_t Le16(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8U); }
std::uint32_t Le32(Bytes b, std::size_t at) {
  return b[at] | (b[at + 1] << 8U) | (b[at + 2] << 16U) | (static_cast<std::uint32_t>(b[at + 3]) << 24U);
}
std::int32_t Signed32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(Le32(b, at)); }

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr int kMaxSide = 1 << 14;

std::size_t RowBytes(int width, int bitCount) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

// The BITMAPINFOHEADER at the start of `info` with the colour table after it.
// `rowsInFile` is the header's height (twice the picture's for an icon);
// `pixelsAt` where the rows begin, when a file header says so.
std::optional<DibView> ReadInfo(Bytes info, bool icon, std::optional<std::size_t> pixelsAt) {
  if (info.size() < kInfoHeaderSize || Le32(info, 0) < kInfoHeaderSize) return std::nullopt;
  const std::size_t headerSize = Le32(info, 0);
  DibView view;
  view.width = Signed32(info, 4);
  const std::int32_t rowsInFile = Signed32(info, 8);
  view.bitCount = static_cast<int>(Le16(info, 14));
  const std::uint32_t compression = Le32(info, 16);
  std::uint32_t colours = Le32(info, 32);
  // Top-down files (negative height) are not what the window ships.
  if (Le16(info, 12) != 1 || compression != kUncompressed || rowsInFile <= 0 || view.width <= 0 ||
      view.width > kMaxSide || rowsInFile > kMaxSide) {
    return std::nullopt;
  }
  switch (view.bitCount) {
    case 1:
    case 4:
    case 8:
      if (colours == 0) colours = 1U << static_cast<unsigned>(view.bitCount);
      if (colours > (1U << static_cast<unsigned>(view.bitCount))) return std::nullopt;
      break;
    case 24:
    case 32:
      colours = 0;
      break;
    default:
      return std::nullopt;
  }
  view.height = icon ? rowsInFile / 2 : rowsInFile;
  if (view.height <= 0) return std::nullopt;
  const std::size_t paletteAt = headerSize;
  const std::size_t paletteBytes = static_cast<std::size_t>(colours) * 4;
  if (info.size() < paletteAt + paletteBytes) return std::nullopt;
  view.palette = info.subspan(paletteAt, paletteBytes);
  const std::size_t bitsAt = pixelsAt.value_or(paletteAt + paletteBytes);
  view.stride = RowBytes(view.width, view.bitCount);
  const std::size_t bitsBytes = view.stride * static_cast<std::size_t>(view.height);
  if (bitsAt < paletteAt + paletteBytes || info.size() < bitsAt || info.size() - bitsAt < bitsBytes) {
    return std::nullopt;
  }
  view.bits = info.subspan(bitsAt, bitsBytes);
  if (icon) {
    const std::size_t maskBytes = RowBytes(view.width, 1) * static_cast<std::size_t>(view.height);
    if (info.size() - bitsAt - bitsBytes < maskBytes) return std::nullopt;
    view.mask = info.subspan(bitsAt + bitsBytes, maskBytes);
  }
  return view;
}

}  // namespace

bool DibView::Masked(int x, int y) const {
  if (mask.empty()) return false;
  const std::size_t maskStride = RowBytes(width, 1);
  const std::uint8_t byte = mask[static_cast<std::size_t>(height - 1 - y) * maskStride + static_cast<std::size_t>(x) / 8];
  return (byte & (0x80U >> (static_cast<unsigned>(x) % 8))) != 0;
}

std::uint32_t DibView::PaletteColour(std::size_t i) const {
  const std::size_t at = i * 4;
  return (static_cast<std::uint32_t>(palette[at + 2]) << 16U) | (static_cast<std::uint32_t>(palette[at + 1]) << 8U) |
         palette[at];
}

std::optional<DibView> ReadBitmapFile(Bytes file) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const std::size_t pixelsAt = Le32(file, 10);
  if (pixelsAt < kFileHeaderSize) return std::nullopt;
  return ReadInfo(file.subspan(kFileHeaderSize), false, pixelsAt - kFileHeaderSize);
}

std::optional<DibView> ReadIconBitmap(Bytes image) { return ReadInfo(image, true, std::nullopt); }

std::vector<IconEntry> ReadIconDirectory(Bytes file) {
  constexpr std::size_t kDirSize = 6;
  constexpr std::size_t kEntrySize = 16;
  constexpr std::uint32_t kIconType = 1;
  if (file.size() < kDirSize || Le16(file, 0) != 0 || Le16(file, 2) != kIconType) return {};
  const std::size_t count = Le16(file, 4);
  if (file.size() < kDirSize + count * kEntrySize) return {};
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<IconEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirSize + i * kEntrySize;
    IconEntry entry;
    entry.width = file[at] == 0 ? 256 : file[at];
    entry.height = file[at + 1] == 0 ? 256 : file[at + 1];
    entry.bitCount = static_cast<int>(Le16(file, at + 6));
    const std::size_t size = Le32(file, at + 8);
    const std::size_t offset = Le32(file, at + 12);
    if (offset > file.size() || file.size() - offset < size) return {};
    entry.image = file.subspan(offset, size);
    entry.png = size >= sizeof kPngSignature &&
                std::equal(std::begin(kPngSignature), std::end(kPngSignature), entry.image.begin());
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace brindel
