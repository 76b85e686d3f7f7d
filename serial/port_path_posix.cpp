// Port names to device paths on Linux.
#include "port_path.h"

#include "profile.h"

namespace brindel::platform {

std::string ResolvePortPath(const std::string& portName, const std::filesystem::path& settingsFile,
                            const std::string& comOverride) {
  if (portName.empty()) return {};
  if (const int number = ComPortNumber(portName); number > 0) {
    std::string mapped;
    if (FindProfileValue("Ports", portName, settingsFile, mapped) && !mapped.empty()) return mapped;
    if (!comOverride.empty()) return comOverride;
    return "/dev/ttyS" + std::to_string(number - 1);
  }
  if (portName.front() == '/') return portName;
  return "/dev/" + portName;
}

}  // namespace brindel::platform
