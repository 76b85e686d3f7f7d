// Port, section and key names compare in any case, as Windows and the
// settings file treat them ("com4" is "COM4").
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace brindel {

inline bool SameNameInAnyCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace brindel
