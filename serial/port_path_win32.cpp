// Port names to device paths on Windows.
#include "port_path.h"

namespace brindel::platform {

namespace {
constexpr const char* kDeviceNamespace = "\\\\.\\";
}

// Windows names its ports itself: the settings file maps none of them.
bool TakesComOverride(const std::string& portName, const std::filesystem::path& /*settingsFile*/) {
  return ComPortNumber(portName) > 0;
}

std::string ResolvePortPath(const std::string& portName, const std::filesystem::path& /*settingsFile*/,
                            const std::string& comOverride) {
  if (portName.empty()) return {};
  if (!comOverride.empty() && TakesComOverride(portName, {})) return comOverride;
  // "\\.\" names the device itself: COM10 and above only open this way, and
  // a file called "Com12" in the current folder is never taken for the port.
  if (portName.starts_with("\\\\")) return portName;
  return kDeviceNamespace + portName;
}

}  // namespace brindel::platform
