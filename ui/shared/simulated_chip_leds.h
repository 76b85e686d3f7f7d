// The simulated chip's LED rows as both windows show them beside the lamps,
// in SimulatedChip::Leds' order: the pin, the LED, its colour when lit (a
// word beside it says so too).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brindel {

struct LedRow {
  const char* pin;
  const char* name;
  std::uint32_t colour;  // 0xRRGGBB, when lit
};
// led_pins.h: PB0 to PB4 are D8 to D12.
inline constexpr std::array<LedRow, 5> kLedRows{{
    {"D8", "red", 0xe02020},
    {"D9", "amber", 0xf0a000},
    {"D10", "green", 0x20c040},
    {"D11", "walk", 0x20c040},
    {"D12", "don't walk", 0xf07000},
}};
inline constexpr std::uint32_t kDarkLedColour = 0x606060;

// "D8 red: lit", beside a dot the window draws in the row's colour.
inline std::string LedRowWords(const LedRow& row, bool lit) {
  return std::string(row.pin) + " " + row.name + ": " + (lit ? "lit" : "dark");
}
// "● D8 red: lit", where the dot is a character of the text.
inline std::string LedRowText(const LedRow& row, bool lit) { return "\u25CF " + LedRowWords(row, lit); }

}  // namespace brindel
