#include "settings_text.h"

#include <cstdint>
#include <string_view>

namespace brindel {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(std::string_view units, bool bigEndian) {
  const auto unitAt = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<std::uint8_t>(units[i]);
    const auto second = static_cast<std::uint8_t>(units[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const auto isHigh = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto isLow = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };

  std::string out;
  out.reserve(units.size() / 2);
  const std::size_t count = units.size() / 2 * 2;
  for (std::size_t i = 0; i < count; i += 2) {
    const char32_t unit = unitAt(i);
    if (isHigh(unit) && i + 2 < count && isLow(unitAt(i + 2))) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
      i += 2;
    } else {
      AppendUtf8(out, isHigh(unit) || isLow(unit) ? kReplacement : unit);
    }
  }
  return out;
}

}  // namespace

std::string DecodeSettingsText(std::string bytes) {
  const std::string_view text = bytes;
  if (text.starts_with(kUtf8Mark)) return bytes.substr(kUtf8Mark.size());
  if (text.starts_with(kUtf16LeMark)) return Utf16ToUtf8(text.substr(kUtf16LeMark.size()), false);
  if (text.starts_with(kUtf16BeMark)) return Utf16ToUtf8(text.substr(kUtf16BeMark.size()), true);
  return bytes;
}

}  // namespace brindel
