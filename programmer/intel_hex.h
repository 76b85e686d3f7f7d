// Intel HEX, as avr-objcopy writes it and Arduino's bootloaders come: one
// reader for the programmer (an image from address 0 for the chip's flash) and
// the simulated chip (blocks where the file puts them, past the flash too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindel::programmer {

// The ATmega328P's flash.
inline constexpr std::uint32_t kFlashBytes = 32 * 1024;

// Bytes at their addresses; records that follow on from each other make one block.
struct HexBlock {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

// The blocks in the order the file gave them (a later one may overwrite an
// earlier); none is empty, and there is at least one.
struct HexImage {
  std::vector<HexBlock> blocks;
  // The lowest address written, and one past the highest.
  [[nodiscard]] std::uint32_t Start() const;
  [[nodiscard]] std::uint64_t End() const;
};

// What linear address records (04) can reach.
inline constexpr std::uint64_t kHexAddressSpace = std::uint64_t{1} << 32;

// Reads data (00) and end-of-file (01) records, with segment (02) and linear
// (04) address records; start addresses (03, 05) carry nothing for a flash
// and are passed over. Lines may end in CR LF. After the end record only text
// that is no record may follow: another record is refused, as its data would
// be lost. Data reaching `room` or beyond is refused at its line; `beyondRoom`,
// when given, says why in place of the room's size ("data at 0x7800 " + it).
// On malformed input: nothing, and *error (when given) says which line and why.
std::optional<HexImage> ParseIntelHex(std::string_view text, std::string* error,
                                      std::uint64_t room = kHexAddressSpace, std::string_view beyondRoom = {});

// Flash contents from address 0; gaps in the source are 0xFF, as on an erased chip.
struct FirmwareImage {
  std::vector<std::uint8_t> bytes;
};

// The blocks laid into flash from address 0 (blocks within the flash only).
FirmwareImage FlashImage(const HexImage& hex);

// What ParseIntelHex says of a record whose bytes do not sum to zero, and of
// a file whose end-of-file record comes before any data.
inline constexpr std::string_view kChecksumMismatch = "checksum mismatch";
inline constexpr std::string_view kNoData = "no data before the end-of-file record";

// An image for the chip: ParseIntelHex with no data beyond its flash.
std::optional<FirmwareImage> ParseFirmwareHex(std::string_view text, std::string* error);

}  // namespace brindel::programmer
