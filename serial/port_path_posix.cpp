// Port names to device paths on Linux.
#include "port_path.h"

#include "profile.h"

namespace brindel::platform {
namespace {

// Names are relative to the device folder; absolute paths stand as they are.
std::string DevicePathFor(const std::string& name) { return name.front() == '/' ? name : "/dev/" + name; }

// The device the settings file's [Ports] section maps a "ComN" name to.
bool FindMappedDevice(const std::string& portName, const std::filesystem::path& settingsFile, std::string& mapped) {
  return FindProfileValue("Ports", portName, settingsFile, mapped) && !mapped.empty();
}

}  // namespace

bool TakesComOverride(const std::string& portName, const std::filesystem::path& settingsFile) {
  std::string mapped;
  return ComPortNumber(portName) > 0 && !FindMappedDevice(portName, settingsFile, mapped);
}

std::string ShownPortName(const std::string& /*portName*/, const std::string& devicePath, bool /*writtenByUser*/) {
  return devicePath;
}

std::string ResolvePortPath(const std::string& portName, const std::filesystem::path& settingsFile,
                            const std::string& comOverride) {
  if (portName.empty()) return {};
  if (const int number = ComPortNumber(portName); number > 0) {
    std::string mapped;
    if (FindMappedDevice(portName, settingsFile, mapped)) return DevicePathFor(mapped);
    if (!comOverride.empty()) return comOverride;
    return "/dev/ttyS" + std::to_string(number - 1);
  }
  return DevicePathFor(portName);
}

}  // namespace brindel::platform
