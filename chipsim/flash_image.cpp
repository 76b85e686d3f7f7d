#include "flash_image.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace brindel::chipsim {

std::uint32_t FlashImage::Start() const {
  std::uint32_t start = UINT32_MAX;
  for (const FlashBlock& block : blocks) start = std::min(start, block.address);
  return blocks.empty() ? 0 : start;
}

std::uint32_t FlashImage::End() const {
  std::uint32_t end = 0;
  for (const FlashBlock& block : blocks) {
    end = std::max(end, block.address + static_cast<std::uint32_t>(block.bytes.size()));
  }
  return end;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The record's bytes after the colon, or empty when a digit is not hex.
std::optional<std::vector<std::uint8_t>> RecordBytes(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

std::optional<FlashImage> ParseIntelHex(std::string_view text, std::string* error) {
  FlashImage image;
  std::uint32_t base = 0;  // from the last segment or linear address record
  bool ended = false;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (ended) return fail("a record after the end record");
    if (line[0] != ':') return fail("not a record (no ':')");
    const auto bytes = RecordBytes(line.substr(1));
    if (!bytes || bytes->size() < 5) return fail("not a record (bad hex digits or too short)");
    const std::size_t count = (*bytes)[0];
    if (bytes->size() != count + 5) return fail("the length does not match the data");
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : *bytes) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) return fail("bad checksum");
    const std::uint32_t offset = (std::uint32_t{(*bytes)[1]} << 8) | (*bytes)[2];
    const std::uint8_t type = (*bytes)[3];
    const auto data = bytes->begin() + 4;
    switch (type) {
      case 0x00: {
        const std::uint32_t address = base + offset;
        FlashBlock* last = image.blocks.empty() ? nullptr : &image.blocks.back();
        if (last != nullptr && last->address + last->bytes.size() == address) {
          last->bytes.insert(last->bytes.end(), data, data + static_cast<std::ptrdiff_t>(count));
        } else {
          image.blocks.push_back({address, std::vector<std::uint8_t>(data, data + static_cast<std::ptrdiff_t>(count))});
        }
        break;
      }
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x04: {
        if (count != 2) return fail("an address record needs two bytes");
        const std::uint32_t value = (std::uint32_t{data[0]} << 8) | data[1];
        base = type == 0x02 ? value << 4 : value << 16;
        break;
      }
      case 0x03:
      case 0x05:
        break;  // where a loader would jump: the chip starts where its reset vector says
      default:
        return fail("unknown record type " + std::to_string(type));
    }
  }
  if (!ended) {
    *error = "no end record: the file is cut short";
    return std::nullopt;
  }
  return image;
}

std::optional<FlashImage> ReadIntelHexFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string fault;
  auto image = ParseIntelHex(text.str(), &fault);
  if (!image) *error = path + ": " + fault;
  return image;
}

bool IsHexFileName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".hex";
}

}  // namespace brindel::chipsim
