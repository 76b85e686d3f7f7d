// Program images for the simulated chip's flash: Intel HEX (what avrdude and
// the bootloaders come as) and the firmware's ELF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindel::chipsim {

// Bytes at their flash addresses, in the order the file gave them.
struct FlashBlock {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct FlashImage {
  std::vector<FlashBlock> blocks;
  // The lowest address written, and one past the highest.
  [[nodiscard]] std::uint32_t Start() const;
  [[nodiscard]] std::uint32_t End() const;
};

// Parses Intel HEX text: data, end, and the segment and linear address
// records; start-address records (03, 05) carry nothing for the flash and are
// passed over. Empty, with the line and the fault in error, for anything else.
std::optional<FlashImage> ParseIntelHex(std::string_view text, std::string* error);

// Reads a .hex file by ParseIntelHex.
std::optional<FlashImage> ReadIntelHexFile(const std::string& path, std::string* error);

// True for a name ending in .hex, in any case.
bool IsHexFileName(const std::string& path);

}  // namespace brindel::chipsim
