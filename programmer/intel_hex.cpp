// Intel HEX as avr-objcopy writes it, and as other tools write it for an AVR.
#include "intel_hex.h"

#include <algorithm>
#include <cstddef>

namespace brindel::programmer {

std::uint32_t HexImage::Start() const {
  std::uint32_t start = UINT32_MAX;
  for (const HexBlock& block : blocks) start = std::min(start, block.address);
  return blocks.empty() ? 0 : start;
}

std::uint64_t HexImage::End() const {
  std::uint64_t end = 0;
  for (const HexBlock& block : blocks) end = std::max(end, std::uint64_t{block.address} + block.bytes.size());
  return end;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A record reaching past the room, in the terms of the room.
std::string Beyond(std::uint64_t room) {
  if (room >= kHexAddressSpace) return "data beyond the 4 GiB address space";
  return "data beyond the " + std::to_string(room / 1024) + " KiB flash";
}

// "0x7E00"
std::string HexAddress(std::uint64_t address) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[address % 16]);
    address /= 16;
  } while (address != 0);
  while (text.size() < 4) text.insert(text.begin(), '0');
  return "0x" + text;
}

std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<HexImage> ParseIntelHex(std::string_view text, std::string* error, std::uint64_t room,
                                      std::string_view beyondRoom) {
  std::size_t lineNumber = 0;
  auto fail = [&](const std::string& why) -> std::optional<HexImage> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  // The next line, without its line end; false once the text is used up.
  auto nextLine = [&](std::string_view& line) {
    if (text.empty()) return false;
    ++lineNumber;
    const std::size_t end = text.find('\n');
    line = TrimEnd(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return true;
  };

  HexImage image;
  std::uint64_t base = 0;  // from the last segment (02) or linear (04) address record
  std::string_view line;
  while (nextLine(line)) {
    if (line.empty()) continue;
    if (line.front() != ':') return fail("a record starts with ':'");
    line.remove_prefix(1);
    if (line.size() % 2 != 0) return fail("odd number of hex digits");
    std::vector<std::uint8_t> record;
    for (std::size_t i = 0; i < line.size(); i += 2) {
      const int high = HexDigit(line[i]);
      const int low = HexDigit(line[i + 1]);
      if (high < 0 || low < 0) return fail("not a hex digit");
      record.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    if (record.size() < 5) return fail("record too short");
    const std::size_t count = record[0];
    if (record.size() != count + 5) return fail("byte count " + std::to_string(count) + " does not match the record");
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : record) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) return fail(std::string(kChecksumMismatch));

    const std::uint32_t offset = static_cast<std::uint32_t>(record[1]) << 8 | record[2];
    const std::uint8_t type = record[3];
    const auto data = record.begin() + 4;
    switch (type) {
      case 0x00: {
        if (count == 0) break;
        const std::uint64_t address = base + offset;
        if (address + count > room) {
          if (beyondRoom.empty()) return fail(Beyond(room));
          // The first byte past the room, which need not be the record's first.
          return fail("data at " + HexAddress(std::max(address, room)) + " " + std::string(beyondRoom));
        }
        HexBlock* last = image.blocks.empty() ? nullptr : &image.blocks.back();
        if (last != nullptr && last->address + last->bytes.size() == address) {
          last->bytes.insert(last->bytes.end(), data, data + static_cast<std::ptrdiff_t>(count));
        } else {
          image.blocks.push_back({static_cast<std::uint32_t>(address),
                                  std::vector<std::uint8_t>(data, data + static_cast<std::ptrdiff_t>(count))});
        }
        break;
      }
      case 0x01: {
        if (count != 0) return fail("end-of-file record with data");
        if (image.blocks.empty()) return fail(std::string(kNoData));
        // A note or an end-of-file mark may follow; a record would be data left out.
        while (nextLine(line)) {
          if (line.starts_with(':')) return fail("a record after the end-of-file record");
        }
        return image;
      }
      case 0x02:
        if (count != 2) return fail("segment address record of the wrong length");
        base = (std::uint64_t{data[0]} << 8 | data[1]) << 4;
        break;
      case 0x04:
        if (count != 2) return fail("linear address record of the wrong length");
        base = (std::uint64_t{data[0]} << 8 | data[1]) << 16;
        break;
      case 0x03:
      case 0x05:
        // A start address: the chip starts at its reset vector whatever it says.
        if (count != 4) return fail("start address record of the wrong length");
        break;
      default: return fail("unknown record type " + std::to_string(type));
    }
  }
  ++lineNumber;
  return fail("no end-of-file record");
}

std::optional<FirmwareImage> ParseFirmwareHex(std::string_view text, std::string* error) {
  const std::optional<HexImage> hex = ParseIntelHex(text, error, kFlashBytes);
  if (!hex) return std::nullopt;
  return FlashImage(*hex);
}

FirmwareImage FlashImage(const HexImage& hex) {
  FirmwareImage image;
  image.bytes.assign(static_cast<std::size_t>(hex.End()), 0xFF);
  for (const HexBlock& block : hex.blocks) {
    std::copy(block.bytes.begin(), block.bytes.end(), image.bytes.begin() + block.address);
  }
  return image;
}

}  // namespace brindel::programmer
