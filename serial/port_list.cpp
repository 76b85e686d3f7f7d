// What both platforms' port lists share: the order of names.
#include "port_list.h"

#include <cctype>
#include <string_view>
#include <tuple>

namespace brindel::platform {
namespace {

// A name is its text and the number it ends with ("ttyUSB", 10).
struct NameParts {
  std::string_view text;
  std::string_view digits;
};

NameParts Split(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  std::string_view digits = name.substr(end);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return {name.substr(0, end), digits};
}

}  // namespace

bool PortNameLess(const std::string& a, const std::string& b) {
  const NameParts left = Split(a);
  const NameParts right = Split(b);
  // Numbers of any length compare by their digits once leading zeros are gone.
  return std::make_tuple(left.text, left.digits.size(), left.digits, std::string_view(a)) <
         std::make_tuple(right.text, right.digits.size(), right.digits, std::string_view(b));
}

}  // namespace brindel::platform
