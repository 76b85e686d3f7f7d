// "ComN" names, the same on every platform.
#include <cctype>

#include "port_path.h"

namespace brindel::platform {

int ComPortNumber(const std::string& portName) {
  if (portName.size() < 4 || portName.size() > 7) return 0;
  auto lower = [&](std::size_t i) { return std::tolower(static_cast<unsigned char>(portName[i])); };
  if (lower(0) != 'c' || lower(1) != 'o' || lower(2) != 'm') return 0;
  if (portName[3] < '1' || portName[3] > '9') return 0;
  int number = 0;
  for (std::size_t i = 3; i < portName.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(portName[i]))) return 0;
    number = number * 10 + (portName[i] - '0');
  }
  return number;
}

}  // namespace brindel::platform
