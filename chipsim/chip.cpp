#include "chip.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <avr_extint.h>
#include <sim_elf.h>

namespace brindel::chipsim {

void AvrDeleter::operator()(avr_t* avr) const {
  // avr_terminate releases what the core allocated, but not the core itself.
  avr_terminate(avr);
  std::free(avr);
}

namespace {

// Standard output carries only the line's path: the library's notes go to
// standard error, and only its errors.
void LogToStderr(avr_t* avr, const int level, const char* format, va_list args) {
  const int shown = avr != nullptr ? static_cast<int>(avr->log) : static_cast<int>(LOG_ERROR);
  if (level > shown) return;
  std::vfprintf(stderr, format, args);
}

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

}  // namespace

AvrPtr LoadChip(const std::string& elfPath, std::string* error) {
  struct stat info {};
  if (::stat(elfPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "cannot read " + elfPath;
    return {};
  }
  avr_global_logger_set(&LogToStderr);
  FirmwareImage firmware;
  if (elf_read_firmware(elfPath.c_str(), &firmware.image) != 0) {
    *error = elfPath + " is not an AVR ELF file";
    return {};
  }
  // The firmware carries no part or clock of its own: it is built for one board.
  std::strncpy(firmware.image.mmcu, kMcu, sizeof firmware.image.mmcu - 1);
  firmware.image.frequency = kClockHz;

  AvrPtr avr(avr_make_mcu_by_name(kMcu));
  if (!avr) {
    *error = std::string("libsimavr does not know the ") + kMcu;
    return {};
  }
  avr_init(avr.get());
  avr->log = LOG_ERROR;
  avr_load_firmware(avr.get(), &firmware.image);
  avr->frequency = kClockHz;
  // Without this, 1.6 rechecks a low INT0/INT1 pin on every cycle and the
  // whole core slows to below real time; the firmware uses neither.
  avr_extint_set_strict_lvl_trig(avr.get(), 0, 0);
  avr_extint_set_strict_lvl_trig(avr.get(), 1, 0);
  return avr;
}

void StartWatchdog(avr_t* avr) {
  // ATmega328P data addresses and bits, from its data sheet.
  constexpr avr_io_addr_t kMcusr = 0x54;
  constexpr avr_io_addr_t kWdtcsr = 0x60;
  constexpr std::uint8_t kWdrf = 1u << 3;
  constexpr std::uint8_t kWdeOneSecond = (1u << 3) | (1u << 2) | (1u << 1);  // WDE, WDP2, WDP1
  avr->data[kMcusr] |= kWdrf;
  // Through the register's write handler, as the firmware's own write would
  // go: that starts the library's watchdog timer.
  const auto& write = avr->io[AVR_DATA_TO_IO(kWdtcsr)].w;
  if (write.c != nullptr) write.c(avr, kWdtcsr, kWdeOneSecond, write.param);
}

std::uint64_t ChipMicros(const avr_t* avr) {
  const std::uint64_t hz = avr->frequency;
  return avr->cycle / hz * 1'000'000ULL + avr->cycle % hz * 1'000'000ULL / hz;
}

}  // namespace brindel::chipsim
