// Port names to device paths on Windows.
#include "port_path.h"

namespace brindel::platform {

namespace {
constexpr const char* kDeviceNamespace = "\\\\.\\";

// "COM4:" is a form Windows accepts for COM4; the device namespace does not.
std::string WithoutDeviceColon(const std::string& name) {
  if (name.size() > 1 && name.back() == ':' && ComPortNumber(name.substr(0, name.size() - 1)) > 0)
    return name.substr(0, name.size() - 1);
  return name;
}

}  // namespace

// Windows names its ports itself: the settings file maps none of them.
bool TakesComOverride(const std::string& portName, const std::filesystem::path& /*settingsFile*/) {
  return ComPortNumber(WithoutDeviceColon(portName)) > 0;
}

std::string ShownPortName(const std::string& portName, const std::string& devicePath, bool writtenByUser) {
  if (portName.empty()) return devicePath;
  std::string name = WithoutDeviceColon(portName);  // "COM4:" would read "COM4:: no such device"
  if (writtenByUser) return name;
  if (ComPortNumber(name) > 0) name.replace(0, 3, "COM");  // as the list shows it
  return name;
}

std::string ResolvePortPath(const std::string& portName, const std::filesystem::path& /*settingsFile*/,
                            const std::string& comOverride) {
  if (portName.empty()) return {};
  if (!comOverride.empty() && TakesComOverride(portName, {})) return comOverride;
  // "\\.\" names the device itself: COM10 and above only open this way, and
  // a file called "Com12" in the current folder is never taken for the port.
  if (portName.starts_with("\\\\")) return portName;
  return kDeviceNamespace + WithoutDeviceColon(portName);
}

}  // namespace brindel::platform
