// AVR chips by the signature their bootloader reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brindel::programmer {

using Signature = std::array<std::uint8_t, 3>;

// The chip the firmware is built for: ATmega328P.
inline constexpr Signature kAtmega328pSignature{0x1E, 0x95, 0x0F};

// "ATmega168", or "an unknown chip" for a signature not in the table.
std::string ChipName(const Signature& signature);
// "1E 94 06"
std::string SignatureText(const Signature& signature);

}  // namespace brindel::programmer
