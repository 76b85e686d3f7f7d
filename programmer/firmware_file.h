// A firmware file the user picks (a student's own controller, built with
// avr-gcc and avr-objcopy): read and checked whole before any port is opened,
// so a file that is refused has written nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "intel_hex.h"

namespace brindel::programmer {

// What a firmware may fill: the flash below 0x7800. The Uno's optiboot needs
// the top 512 bytes only (its high fuse 0xDE: a boot section of 256 words;
// Arduino's boards.txt gives the Uno 32256 bytes), but every Nano, whether
// it has optiboot or the older ATmegaBOOT, has a boot section of 2 KiB (high
// fuse 0xDA; boards.txt: 30720 bytes), and ATmegaBOOT itself starts at 0x7800.
// Optiboot on a Nano answers at the same speed and with the same words as on
// an Uno, so nothing on the line tells the two apart: the smaller room holds
// for every board. Past it a write would land in the boot section, which the
// lock bits either refuse (a read-back that differs) or let through (no
// bootloader any more).
inline constexpr std::uint32_t kApplicationBytes = kFlashBytes - 2 * 1024;

// A file larger than this is no firmware for a 32 KiB chip: a full flash in
// Intel HEX is about 90 KB.
inline constexpr std::uintmax_t kLargestFirmwareFile = 1024 * 1024;

enum class FileProblem : std::uint8_t {
  None,
  Unreadable,      // missing, a folder, no permission, too large
  NotIntelHex,     // the line and what is wrong with it
  Checksum,        // a record's bytes do not sum to zero
  OverBootloader,  // data at 0x7800 or above
  Empty,           // no data, or only erased bytes (0xFF)
};

struct FileCheck {
  FileProblem problem = FileProblem::None;
  std::string reason;                  // when refused: "line 3: checksum mismatch"
  std::optional<FirmwareImage> image;  // when accepted
};

// The checks on the file's text.
FileCheck CheckFirmwareText(std::string_view text);
// Reads the file (at most kLargestFirmwareFile), then CheckFirmwareText.
FileCheck LoadFirmwareFile(const std::filesystem::path& path);

// The file's name alone, in UTF-8.
std::string FileName(const std::filesystem::path& path);

// What to do about a refused file, in one sentence.
std::string FileAdvice(FileProblem problem);
// The headline of a refusal: "Cannot program the board with blink.hex: line 3:
// checksum mismatch. Nothing was written."
std::string FileRefusal(const std::filesystem::path& path, const FileCheck& check);

}  // namespace brindel::programmer
