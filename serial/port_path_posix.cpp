// Port names to device paths on Linux.
#include "port_path.h"

#include <cctype>

#include "profile.h"

namespace brindel::platform {
namespace {

// Names are relative to the device folder; absolute paths stand as they are.
std::string DevicePathFor(const std::string& name) { return name.front() == '/' ? name : "/dev/" + name; }

}  // namespace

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

std::string ResolvePortPath(const std::string& portName, const std::filesystem::path& settingsFile,
                            const std::string& comOverride) {
  if (portName.empty()) return {};
  if (const int number = ComPortNumber(portName); number > 0) {
    std::string mapped;
    if (FindProfileValue("Ports", portName, settingsFile, mapped) && !mapped.empty()) return DevicePathFor(mapped);
    if (!comOverride.empty()) return comOverride;
    return "/dev/ttyS" + std::to_string(number - 1);
  }
  return DevicePathFor(portName);
}

}  // namespace brindel::platform
