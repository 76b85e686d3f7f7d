// The serial ports this machine has now, under the names their users know
// ("ttyUSB0", "COM12"), each with what the system says about it and the
// "ComN" name that reaches it, if one does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brindel::platform {

struct PortInfo {
  std::string name;         // what the port name is set to when it is chosen
  std::string description;  // maker, product, system name; may be empty
  // N when the name "ComN" reaches this port (the lowest such N), else 0:
  // Windows' own COMN, or on Linux the legacy port ttyS{N-1} or a device
  // that the settings file's [Ports] section maps "ComN" to.
  int comNumber = 0;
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

// What tells one adapter from another after it was pulled, whatever number
// it comes back under: the name a port is shown by and the path it is opened
// by say nothing of which adapter answers there now.
struct PortIdentity {
  enum class Kind : std::uint8_t {
    None,     // nothing known: the path is all there is (a fixed port, a line without links)
    ById,     // its serial/by-id link: the adapter's serial number, in any socket
    ByPath,   // its serial/by-path link: the socket it is plugged into
    UsbPath,  // its USB interface's place in sysfs: the socket, without udev's links
    // Windows: the device instance that carries the COM name in the setup
    // API (its serial number, or its socket for an adapter without one)
    DeviceInstance,
  };
  Kind kind = Kind::None;
  std::string key;    // the link's path, the interface's folder in sysfs, or the device instance ID
  std::string model;  // a USB adapter's "vendor:product:serial"; empty for others
  friend bool operator==(const PortIdentity&, const PortIdentity&) = default;
};

// The identity of the adapter that the path leads to now.
PortIdentity IdentifyPort(const std::string& devicePath, const PortScanRoots& roots);

// True when the path leads to the adapter of that identity.
bool IsSameAdapter(const PortIdentity& identity, const std::string& devicePath, const PortScanRoots& roots);

// Orders "ttyUSB2" before "ttyUSB10" and "COM9" before "COM12".
bool PortNameLess(const std::string& a, const std::string& b);

}  // namespace brindel::platform
