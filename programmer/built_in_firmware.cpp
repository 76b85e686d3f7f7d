// The board firmware built with this program, parsed once on first use.
#include <cstdio>
#include <cstdlib>

#include "board_programmer.h"

namespace brindel::programmer {

// The text of brindel-board.hex, generated into the build (embed_hex.cmake).
extern const char kBuiltInFirmwareHex[];

const FirmwareImage& BuiltInFirmware() {
  static const FirmwareImage image = [] {
    std::string error;
    std::optional<FirmwareImage> parsed = ParseFirmwareHex(kBuiltInFirmwareHex, &error);
    if (!parsed) {
      // The build checked this text; a failure here is a broken build.
      std::fprintf(stderr, "brindel: the built-in firmware does not read: %s\n", error.c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return image;
}

}  // namespace brindel::programmer
