// The serial ports this machine has now, under the names their users know
// ("ttyUSB0", "COM12"), each with what the system says about it. Ports that
// one of the names "Com1".."Com8" already reaches are left out: the port
// list shows those eight anyway.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brindel::platform {

// How many "ComN" names the caller shows anyway ("Com1".."Com8").
inline constexpr int kFixedComNames = 8;

struct PortInfo {
  std::string name;         // what the port name is set to when it is chosen
  std::string description;  // maker, product, system name; may be empty
  friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// Where to look. Linux: the device folder, the kernel's sysfs, the process
// folder (whose sessions' terminals are never listed) and the settings file
// whose [Ports] section maps "ComN" names; Windows takes none of these and
// asks the system.
struct PortScanRoots {
  std::filesystem::path devices = "/dev";
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path settingsFile;
  std::filesystem::path proc = "/proc";
};

// Sorted by name (numbers in names counted as numbers). Never throws; a
// folder that cannot be read gives fewer ports, not a failure.
std::vector<PortInfo> ListSerialPorts(const PortScanRoots& roots);

// Orders "ttyUSB2" before "ttyUSB10" and "COM9" before "COM12".
bool PortNameLess(const std::string& a, const std::string& b);

}  // namespace brindel::platform
