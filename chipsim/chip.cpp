#include "chip.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <avr_extint.h>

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

using programmer::kFlashBytes;

}  // namespace

AvrPtr NewChip(std::string* error) {
  avr_global_logger_set(&LogToStderr);
  AvrPtr avr(avr_make_mcu_by_name(kMcu));
  if (!avr) {
    *error = std::string("libsimavr does not know the ") + kMcu;
    return {};
  }
  avr_init(avr.get());
  avr->log = LOG_ERROR;
  return avr;
}

// Writes the image into the flash. Bytes past its end are left out with a
// note: the chip has no flash there, and a programmer refuses them. (Debian's
// Optiboot build is 20 bytes too long; its code there is never reached on a
// chip, whose program counter wraps round to 0.)
void LoadImage(avr_t* avr, const programmer::HexImage& image, const std::string& path) {
  std::size_t leftOut = 0;
  for (const programmer::HexBlock& block : image.blocks) {
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      const std::uint64_t address = std::uint64_t{block.address} + i;
      if (address < kFlashBytes) {
        avr->flash[address] = block.bytes[i];
      } else {
        ++leftOut;
      }
    }
  }
  if (leftOut > 0) {
    std::fprintf(stderr, "brindel-board-sim: %s: %zu bytes past the end of the flash left out\n", path.c_str(), leftOut);
  }
}


void FinishLoad(avr_t* avr, const programmer::HexImage* boot, const std::string& bootPath) {
  avr->frequency = kClockHz;
  // Any code may run anywhere now: the bootloader writes the application.
  avr->codeend = avr->flashend;
  if (boot != nullptr) {
    LoadImage(avr, *boot, bootPath);
    avr->reset_pc = boot->Start();
    avr_reset(avr);
    avr->data[kMcusr] = kPorf;
  }
  // Without this, 1.6 rechecks a low INT0/INT1 pin on every cycle and the
  // whole core slows to below real time; the firmware uses neither.
  avr_extint_set_strict_lvl_trig(avr, 0, 0);
  avr_extint_set_strict_lvl_trig(avr, 1, 0);
}

AvrPtr LoadApplication(std::span<const std::uint8_t> image, std::string* error) {
  if (image.size() > kFlashBytes) {
    *error = "the image does not fit the 32 KiB flash";
    return {};
  }
  AvrPtr avr = NewChip(error);
  if (!avr) return {};
  std::copy(image.begin(), image.end(), avr->flash);
  FinishLoad(avr.get(), nullptr, "");
  return avr;
}

void StartWatchdog(avr_t* avr) {
  constexpr avr_io_addr_t kWdtcsr = 0x60;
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
