// The Arduino bootloaders that the simulated chip is made an Uno with, for the
// tests and the bench alike (brindel_test_bootloaders gives the paths).
#pragma once

#include <ostream>

namespace brindel::test {

struct Bootloader {
  const char* name;   // in test names
  const char* title;  // in tables for people
  const char* hex;    // the file, loaded with --bootloader
  int baud;           // the speed it talks at, avrdude's -b
};

inline constexpr Bootloader kBootloaders[] = {
    {"optiboot", "optiboot", BRINDEL_OPTIBOOT_HEX, 115200},    // the Uno R3 and newer Nanos (built from Debian's source)
    {"old", "ATmegaBOOT", BRINDEL_OLD_BOOTLOADER_HEX, 57600},  // older Nanos and most clones
};

// GoogleTest shows a case by this.
inline void PrintTo(const Bootloader& boot, std::ostream* out) { *out << boot.name; }

}  // namespace brindel::test
