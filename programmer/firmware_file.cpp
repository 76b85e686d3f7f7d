#include "firmware_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace brindel::programmer {
namespace {

// Said of the first byte at or past kApplicationBytes.
constexpr std::string_view kOverBootloader =
    "would overwrite the bootloader: a firmware must end below 0x7800 (30 KiB)";

FileCheck Refused(FileProblem problem, std::string reason) {
  return FileCheck{problem, std::move(reason), std::nullopt};
}

}  // namespace

FileCheck CheckFirmwareText(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Refused(FileProblem::Empty, "the file is empty");
  // The linker's output given in place of avr-objcopy's.
  if (text.starts_with("\x7F" "ELF")) return Refused(FileProblem::NotIntelHex, "an ELF file, not Intel HEX");
  std::string error;
  const std::optional<HexImage> hex = ParseIntelHex(text, &error, kApplicationBytes, kOverBootloader);
  if (!hex) {
    if (error.ends_with(kChecksumMismatch)) return Refused(FileProblem::Checksum, error);
    if (error.ends_with(kOverBootloader)) return Refused(FileProblem::OverBootloader, error);
    if (error.ends_with(kNoData)) return Refused(FileProblem::Empty, error);
    return Refused(FileProblem::NotIntelHex, error);
  }
  FirmwareImage image = FlashImage(*hex);
  // An erased chip reads 0xFF everywhere: such an image would write nothing of use.
  if (std::all_of(image.bytes.begin(), image.bytes.end(), [](std::uint8_t b) { return b == 0xFF; })) {
    return Refused(FileProblem::Empty, "it holds only erased bytes (0xFF), no program");
  }
  return FileCheck{FileProblem::None, {}, std::move(image)};
}

FileCheck LoadFirmwareFile(const std::filesystem::path& path) {
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (code || !std::filesystem::exists(status)) return Refused(FileProblem::Unreadable, "there is no such file");
  if (std::filesystem::is_directory(status)) return Refused(FileProblem::Unreadable, "it is a folder, not a file");
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (!code && size > kLargestFirmwareFile) {
    return Refused(FileProblem::Unreadable, "it is " + std::to_string(size / 1024) +
                                                " KiB, far too large to be a firmware for a 32 KiB chip");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return Refused(FileProblem::Unreadable, std::string("it cannot be read: ") + std::strerror(errno));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return Refused(FileProblem::Unreadable, "it cannot be read to the end");
  return CheckFirmwareText(text.str());
}

std::string FileAdvice(FileProblem problem) {
  switch (problem) {
    case FileProblem::Unreadable: return "Pick the firmware's .hex file, then try again.";
    case FileProblem::NotIntelHex:
    case FileProblem::Checksum:
      return "Pick the .hex file that avr-objcopy made (avr-objcopy -O ihex -R .eeprom firmware.elf firmware.hex), "
             "or build it again.";
    case FileProblem::OverBootloader:
      return "Pick the firmware alone (not a .hex that carries a bootloader, nor EEPROM data), no larger than 30 KiB.";
    case FileProblem::Empty: return "Build the firmware again: the file has no program in it.";
    case FileProblem::None: break;
  }
  return {};
}

std::string FileName(const std::filesystem::path& path) {
  // UTF-8 whatever the system's code page: both windows show UTF-8 text.
  const std::u8string name = path.filename().u8string();
  return {reinterpret_cast<const char*>(name.data()), name.size()};
}

std::string FileRefusal(const std::filesystem::path& path, const FileCheck& check) {
  return "Cannot program the board with " + FileName(path) + ": " + check.reason + ". Nothing was written.";
}

}  // namespace brindel::programmer
