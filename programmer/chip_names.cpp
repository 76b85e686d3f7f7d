#include "chip_names.h"

#include <cstdio>

namespace brindel::programmer {
namespace {

struct KnownChip {
  Signature signature;
  const char* name;
};

// Chips found on Arduino boards and their clones, and their near relatives.
constexpr KnownChip kKnownChips[] = {
    {{0x1E, 0x95, 0x0F}, "ATmega328P"}, {{0x1E, 0x95, 0x14}, "ATmega328"},   {{0x1E, 0x95, 0x16}, "ATmega328PB"},
    {{0x1E, 0x94, 0x06}, "ATmega168"},  {{0x1E, 0x94, 0x0B}, "ATmega168P"},  {{0x1E, 0x93, 0x0A}, "ATmega88"},
    {{0x1E, 0x93, 0x0F}, "ATmega88P"},  {{0x1E, 0x93, 0x07}, "ATmega8"},     {{0x1E, 0x92, 0x05}, "ATmega48"},
    {{0x1E, 0x92, 0x0A}, "ATmega48P"},  {{0x1E, 0x98, 0x01}, "ATmega2560"},  {{0x1E, 0x97, 0x03}, "ATmega1280"},
    {{0x1E, 0x95, 0x87}, "ATmega32U4"}, {{0x1E, 0x95, 0x02}, "ATmega32"},    {{0x1E, 0x96, 0x0A}, "ATmega644P"},
    {{0x1E, 0x97, 0x05}, "ATmega1284P"}, {{0x1E, 0x93, 0x0B}, "ATtiny85"},
};

}  // namespace

std::string ChipName(const Signature& signature) {
  for (const KnownChip& chip : kKnownChips)
    if (chip.signature == signature) return chip.name;
  return "an unknown chip";
}

std::string SignatureText(const Signature& signature) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X %02X %02X", signature[0], signature[1], signature[2]);
  return text;
}

}  // namespace brindel::programmer
