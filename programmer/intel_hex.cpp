// Intel HEX as avr-objcopy writes it, and as other tools write it for an AVR.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board_programmer.h"

namespace brindel::programmer {
namespace {

// The flash of the chip this reader serves: nothing is placed beyond it, so a
// far linear address cannot make the image huge.
constexpr std::size_t kFlashBytes = 32 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<FirmwareImage> ParseIntelHex(std::string_view text, std::string* error) {
  std::size_t lineNumber = 0;
  auto fail = [&](const std::string& why) -> std::optional<FirmwareImage> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };

  FirmwareImage image;
  std::uint32_t base = 0;  // from the last segment (02) or linear (04) address record
  bool haveData = false;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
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
    if (sum != 0) return fail("checksum mismatch");

    const std::uint32_t offset = static_cast<std::uint32_t>(record[1]) << 8 | record[2];
    const std::uint8_t type = record[3];
    const std::uint8_t* data = record.data() + 4;
    switch (type) {
      case 0x00: {
        const std::size_t address = static_cast<std::size_t>(base) + offset;
        if (address + count > kFlashBytes) return fail("data beyond the 32 KiB flash");
        if (image.bytes.size() < address + count) image.bytes.resize(address + count, 0xFF);
        std::copy(data, data + count, image.bytes.begin() + static_cast<std::ptrdiff_t>(address));
        haveData = haveData || count > 0;
        break;
      }
      case 0x01:
        if (count != 0) return fail("end-of-file record with data");
        if (!haveData) return fail("no data before the end-of-file record");
        return image;  // what follows the end is not read
      case 0x02:
        if (count != 2) return fail("segment address record of the wrong length");
        base = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) << 4;
        break;
      case 0x04:
        if (count != 2) return fail("linear address record of the wrong length");
        base = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) << 16;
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

}  // namespace brindel::programmer
