// The simulated ATmega328P: the firmware's ELF loaded into libsimavr.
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

// A chip with the firmware in its flash, reset and ready to run; empty with
// the reason in error when the file cannot be read or the part is unknown.
AvrPtr LoadChip(const std::string& elfPath, std::string* error);

// Starts the watchdog (1 s) and sets its reset flag, as a bootloader that
// leaves by a watchdog reset does.
void StartWatchdog(avr_t* avr);

// Simulated time since reset, in microseconds.
std::uint64_t ChipMicros(const avr_t* avr);

}  // namespace brindel::chipsim
