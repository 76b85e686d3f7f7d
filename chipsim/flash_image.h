// The simulated chip's image files: Intel HEX (what avrdude and the
// bootloaders come as), read by the programmer's reader, beside the ELF.
#pragma once

#include <optional>
#include <string>

#include "intel_hex.h"

namespace brindel::chipsim {

// Reads a .hex file by the programmer's ParseIntelHex, with no room limit: the
// chip's loader decides about bytes past its flash. The error names the file.
std::optional<programmer::HexImage> ReadIntelHexFile(const std::string& path, std::string* error);

// True for a name ending in .hex, in any case.
bool IsHexFileName(const std::string& path);

}  // namespace brindel::chipsim
