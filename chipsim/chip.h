// The simulated ATmega328P: the firmware (ELF or Intel HEX) and, for an Uno,
// a bootloader loaded into libsimavr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sim_avr.h>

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
AvrPtr LoadChip(const std::string& firmware, const std::string& bootloader, std::string* error);

// Starts the watchdog (1 s) and sets its reset flag, as a bootloader that
// leaves by a watchdog reset does.
void StartWatchdog(avr_t* avr);

// Simulated time since reset, in microseconds.
std::uint64_t ChipMicros(const avr_t* avr);

}  // namespace brindel::chipsim
