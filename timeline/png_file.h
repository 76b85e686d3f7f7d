// The timeline saved as a PNG where no image library is at hand (the Win32
// window has GDI, which writes no PNG): 8-bit RGB, no interlace, the image
// data in stored (uncompressed) deflate blocks. PNG: RFC 2083 / ISO 15948;
// zlib: RFC 1950; deflate's stored blocks: RFC 1951, 3.2.4.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brindel::timeline {

// pixels: width * height values 0x00RRGGBB, the top row first (as a 32-bit
// top-down DIB section holds them on a little-endian machine). Returns the
// file's bytes; empty for an empty image or too few pixels.
std::string EncodePng(int width, int height, std::span<const std::uint32_t> pixels);

}  // namespace brindel::timeline
