// The Arduino bootloaders that the simulated chip is made an Uno with, for the
// tests and the bench alike (brindel_test_bootloaders gives the paths).
#pragma once

#include <ostream>
#include <string>
#include <vector>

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

// A bootloader behind an adapter: straight (0), or behind an FTDI chip whose
// latency timer holds the chip's bytes up to 16 ms (--latency).
struct BehindAdapter {
  Bootloader boot;
  int latencyMs;
};

inline std::vector<BehindAdapter> EachBootloaderBehindEachAdapter() {
  std::vector<BehindAdapter> cases;
  for (const Bootloader& boot : kBootloaders) {
    for (const int latencyMs : {0, 16}) cases.push_back({boot, latencyMs});
  }
  return cases;
}

inline void PrintTo(const BehindAdapter& c, std::ostream* out) {
  *out << c.boot.name << ", latency " << c.latencyMs << " ms";
}

// Its name in a test's name: "optiboot_latency16".
inline std::string CaseName(const BehindAdapter& c) {
  return std::string(c.boot.name) + "_latency" + std::to_string(c.latencyMs);
}

}  // namespace brindel::test
