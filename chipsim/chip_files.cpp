// The chip's loader from files: Intel HEX or ELF (brindel-board-sim).
#include <sys/stat.h>

#include <cstdlib>

#include <sim_elf.h>

#include "chip.h"
#include "flash_image.h"

namespace brindel::chipsim {

namespace {

// elf_read_firmware hands over buffers that avr_load_firmware only copies.
struct FirmwareImage {
  elf_firmware_t image{};
  ~FirmwareImage() {
    std::free(image.flash);
    std::free(image.eeprom);
    std::free(image.fuse);
    std::free(image.lockbits);
#if ELF_SYMBOLS
    for (std::uint32_t i = 0; i < image.symbolcount; ++i) std::free(image.symbol[i]);
    std::free(image.symbol);
#endif
  }
};

using programmer::kFlashBytes;
// The boot section is at most 4 KiB, at the top of the 32 KiB flash.
constexpr std::uint32_t kLargestBootSection = 0x1000;

}  // namespace

AvrPtr LoadChip(const std::string& firmwarePath, const std::string& bootloaderPath, std::string* error) {
  for (const std::string& path : {firmwarePath, bootloaderPath}) {
    struct stat info {};
    if (!path.empty() && (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
      *error = "cannot read " + path;
      return {};
    }
  }
  std::optional<programmer::HexImage> boot;
  if (!bootloaderPath.empty()) {
    boot = ReadIntelHexFile(bootloaderPath, error);
    if (!boot) return {};
    if (boot->blocks.empty() || boot->Start() < kFlashBytes - kLargestBootSection || boot->Start() >= kFlashBytes) {
      *error = bootloaderPath + " is no bootloader: it does not lie in the top 4 KiB of the flash";
      return {};
    }
  }

  AvrPtr avr = NewChip(error);
  if (!avr) return {};
  if (IsHexFileName(firmwarePath)) {
    const auto image = ReadIntelHexFile(firmwarePath, error);
    if (!image) return {};
    LoadImage(avr.get(), *image, firmwarePath);
  } else if (!firmwarePath.empty()) {
    FirmwareImage firmware;
    if (elf_read_firmware(firmwarePath.c_str(), &firmware.image) != 0) {
      *error = firmwarePath + " is not an AVR ELF file";
      return {};
    }
    if (firmware.image.flashbase + firmware.image.flashsize > kFlashBytes) {
      *error = firmwarePath + " does not fit the 32 KiB flash";
      return {};
    }
    // The firmware carries no part or clock of its own: it is built for one board.
    avr_load_firmware(avr.get(), &firmware.image);
  }
  FinishLoad(avr.get(), boot ? &*boot : nullptr, bootloaderPath);
  return avr;
}

}  // namespace brindel::chipsim
