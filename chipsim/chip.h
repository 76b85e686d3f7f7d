// The simulated ATmega328P: the firmware (ELF or Intel HEX) and, for an Uno,
// a bootloader loaded into libsimavr.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <sim_avr.h>

#include "intel_hex.h"

namespace brindel::chipsim {

inline constexpr const char* kMcu = "atmega328p";
inline constexpr std::uint32_t kClockHz = 16'000'000;

struct AvrDeleter {
  void operator()(avr_t* avr) const;
};
using AvrPtr = std::unique_ptr<avr_t, AvrDeleter>;

// ATmega328P data addresses and reset-cause bits, from its data sheet.
inline constexpr std::uint16_t kMcusr = 0x54;
inline constexpr std::uint8_t kPorf = 1u << 0;
inline constexpr std::uint8_t kExtrf = 1u << 1;
inline constexpr std::uint8_t kWdrf = 1u << 3;

// A chip with the firmware in its flash, reset and ready to run; empty with
// the reason in error when a file cannot be read or does not fit. firmware
// may be empty when a bootloader is given: the application section is then
// blank (0xFF), as on a new chip. With a bootloader the chip starts in it
// and comes back to it at every reset, as an Uno's BOOTRST fuse makes it.
// From files (chip_files.cpp, with the ELF reader).
AvrPtr LoadChip(const std::string& firmware, const std::string& bootloader, std::string* error);

// A chip with this image at address 0 and nothing else, as a board that
// was programmed without its bootloader (brindel --simulate); empty with
// the reason in error when it does not fit.
AvrPtr LoadApplication(std::span<const std::uint8_t> image, std::string* error);

// The steps both loads are made of: a blank chip; an image written into its
// flash (bytes past its end left out, with a note naming path); the clock,
// the bootloader (may be null) and where the chip starts.
AvrPtr NewChip(std::string* error);
void LoadImage(avr_t* avr, const programmer::HexImage& image, const std::string& path);
void FinishLoad(avr_t* avr, const programmer::HexImage* boot, const std::string& bootPath);

// Starts the watchdog (1 s) and sets its reset flag, as a bootloader that
// leaves by a watchdog reset does.
void StartWatchdog(avr_t* avr);

// Simulated time since reset, in microseconds.
std::uint64_t ChipMicros(const avr_t* avr);

}  // namespace brindel::chipsim
