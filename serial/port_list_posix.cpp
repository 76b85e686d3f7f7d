// The serial ports on Linux: device nodes under /dev (and the links under
// /dev/serial/by-id) by their names; sysfs only adds what is known of them.
// A node is judged by the device it leads to, so a node that leads to a
// terminal which is no serial line is never listed, whatever its name.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "port_list.h"
#include "port_path.h"
#include "profile.h"
#include "terminal_guard_posix.h"

namespace brindel::platform {
namespace {

namespace fs = std::filesystem;

// Names of serial lines: one of these, then the port's number.
// ttyCH341USB: WCH's own driver for its CH340/CH341 adapters.
constexpr std::array<std::string_view, 19> kSerialPrefixes = {
    "ttyUSB", "ttyACM", "ttyS",   "ttyAMA", "rfcomm", "ttyXRUSB", "ttySAC", "ttyO",   "ttymxc",     "ttyHS",
    "ttyTHS", "ttyMSM", "ttyGS",  "ttyPS",  "ttyUL",  "ttySC",    "ttyAML", "ttySTM", "ttyCH341USB"};

// The 8250 driver's ports (ttyS): the driver makes nodes for ports that have
// no UART behind them, so those need a look at the hardware.
constexpr unsigned k8250Major = 4;
constexpr unsigned k8250FirstMinor = 64;
constexpr int kPortUnknown = 0;  // PORT_UNKNOWN: no UART

constexpr int kMaxDeviceDepth = 8;  // sysfs levels walked up to the device that names itself

bool IsSerialName(std::string_view name) {
  for (std::string_view prefix : kSerialPrefixes) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    const std::string_view number = name.substr(prefix.size());
    if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

// The character device a path leads to (following links and bind mounts).
std::optional<dev_t> CharDevice(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  return info.st_rdev;
}

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

// The device's folder in sysfs, found by its numbers, or empty.
fs::path SysfsFolder(const fs::path& sysfs, dev_t device) {
  const fs::path link = sysfs / "dev" / "char" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::error_code ec;
  fs::path folder = fs::canonical(link, ec);
  return ec ? fs::path() : folder;
}

bool HasUart(const fs::path& node, const fs::path& sysfsFolder) {
  if (!sysfsFolder.empty()) {
    const std::string type = ReadLine(sysfsFolder / "type");
    if (!type.empty()) return type != std::to_string(kPortUnknown);
  }
  // No sysfs: ask the driver. Non-blocking, so a port without carrier never holds us.
  const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct serial{};
  const bool known = ::ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type != kPortUnknown;
  ::close(fd);
  return known;
}

// The hardware behind a port: the nearest folder above the port's device
// that is a USB device or names its maker or product. A USB adapter's names
// are on its USB device, the parent of the interface the port belongs to; the
// walk up stops there, since above it are the hub and the host controller,
// which name themselves too.
struct Hardware {
  fs::path folder;  // empty when none was found
  fs::path below;   // the folder under it on the way up: a USB device's interface
  bool usb = false;
};

Hardware FindHardware(const fs::path& sysfs, const fs::path& sysfsFolder) {
  if (sysfsFolder.empty()) return {};
  std::error_code ec;
  fs::path folder = fs::canonical(sysfsFolder / "device", ec);
  fs::path below = folder;
  const fs::path top = fs::weakly_canonical(sysfs / "devices", ec);
  for (int depth = 0; !ec && depth < kMaxDeviceDepth && folder.native().starts_with(top.native()) && folder != top;
       ++depth, below = folder, folder = folder.parent_path()) {
    const bool usb = fs::exists(folder / "idVendor", ec);
    if (usb || fs::exists(folder / "product", ec) || fs::exists(folder / "manufacturer", ec)) {
      return {folder, below, usb};
    }
  }
  return {};
}

// Maker and product; a USB device without names is given by its vendor and
// product numbers ("1a86:7523").
std::string HardwareName(const Hardware& hardware) {
  if (hardware.folder.empty()) return {};
  const std::string product = ReadLine(hardware.folder / "product");
  const std::string maker = ReadLine(hardware.folder / "manufacturer");
  if (product.empty() && maker.empty()) {
    if (!hardware.usb) return {};
    return ReadLine(hardware.folder / "idVendor") + ":" + ReadLine(hardware.folder / "idProduct");
  }
  if (maker.empty() || product.starts_with(maker)) return product;
  return product.empty() ? maker : maker + " " + product;
}

// What a USB device is, however it is plugged in: vendor, product, serial number.
std::string UsbModel(const Hardware& hardware) {
  if (!hardware.usb) return {};
  return ReadLine(hardware.folder / "idVendor") + ":" + ReadLine(hardware.folder / "idProduct") + ":" +
         ReadLine(hardware.folder / "serial");
}

// The link in this folder that leads to the device, or empty.
std::string LinkTo(const fs::path& folder, dev_t device) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec) && CharDevice(it->path()) == device) return it->path().string();
  }
  return {};
}

struct Candidate {
  std::string name;
  dev_t device = 0;
  std::string byId;  // the port's name under serial/by-id
};

// The lowest N whose "ComN" name reaches each device: a name the settings
// file maps reaches the device it names; an unmapped one the legacy port of
// its number (ttyS{N-1}), under whatever name a node for it has.
std::map<dev_t, int> ComNumbers(const fs::path& settingsFile, const std::vector<Candidate>& found) {
  std::map<dev_t, int> numbers;
  auto reach = [&](dev_t device, int number) {
    const auto [entry, added] = numbers.try_emplace(device, number);
    if (!added) entry->second = std::min(entry->second, number);
  };
  std::set<int> mappedAway;  // names that reach a device other than their legacy port
  for (const std::string& key : ProfileKeys("Ports", settingsFile)) {
    const int number = ComPortNumber(key);
    if (number <= 0) continue;
    const std::string path = ResolvePortPath(key, settingsFile);
    if (path != "/dev/ttyS" + std::to_string(number - 1)) mappedAway.insert(number);
    if (auto device = CharDevice(path)) reach(*device, number);
  }
  for (const Candidate& port : found) {
    if (major(port.device) != k8250Major || minor(port.device) < k8250FirstMinor) continue;
    const int number = static_cast<int>(minor(port.device) - k8250FirstMinor) + 1;
    if (!mappedAway.contains(number)) reach(port.device, number);
  }
  return numbers;
}

void AddNodes(const fs::path& devices, std::vector<Candidate>& found) {
  std::error_code ec;
  for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsSerialName(name)) continue;
    if (auto device = CharDevice(it->path())) found.push_back({name, *device, {}});
  }
}

// The by-id links name the ports a system knows by serial number; one that
// leads to a node missed by name is listed under that node's name.
void AddByIdLinks(const fs::path& devices, std::vector<Candidate>& found) {
  std::error_code ec;
  for (fs::directory_iterator it(devices / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec)) {
    const auto device = CharDevice(it->path());
    if (!device) continue;
    const std::string linkName = it->path().filename().string();
    auto same = std::find_if(found.begin(), found.end(), [&](const Candidate& c) { return c.device == *device; });
    if (same != found.end()) {
      if (same->byId.empty()) same->byId = linkName;
      continue;
    }
    std::error_code canonicalEc;
    const fs::path target = fs::canonical(it->path(), canonicalEc);
    if (canonicalEc || target.parent_path() != fs::weakly_canonical(devices, canonicalEc)) continue;
    found.push_back({target.filename().string(), *device, linkName});
  }
}

bool Listable(const Candidate& port, const fs::path& devices, const fs::path& sysfsFolder,
              const SessionTerminals& sessions) {
  if (major(port.device) == k8250Major && minor(port.device) >= k8250FirstMinor &&
      !HasUart(devices / port.name, sysfsFolder)) {
    return false;
  }
  // The consoles, the multiplexer, the alias and any session's terminal.
  return sessions.Refusal(port.device).empty();
}

}  // namespace

std::vector<PortInfo> ListSerialPorts(const PortScanRoots& roots) {
  std::vector<Candidate> found;
  AddNodes(roots.devices, found);
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return PortNameLess(a.name, b.name); });
  // One entry per device: the first name wins over later ones for the same device.
  std::set<dev_t> seen;
  std::erase_if(found, [&](const Candidate& c) { return !seen.insert(c.device).second; });
  AddByIdLinks(roots.devices, found);

  const std::map<dev_t, int> comNumbers = ComNumbers(roots.settingsFile, found);
  // Every process's terminal, read once for all the ports.
  const SessionTerminals sessions(roots.proc);
  std::vector<PortInfo> ports;
  for (const Candidate& port : found) {
    const fs::path sysfsFolder = SysfsFolder(roots.sysfs, port.device);
    if (!Listable(port, roots.devices, sysfsFolder, sessions)) continue;
    std::string description = HardwareName(FindHardware(roots.sysfs, sysfsFolder));
    if (!port.byId.empty()) description += (description.empty() ? "" : ", ") + port.byId;
    const auto com = comNumbers.find(port.device);
    ports.push_back({port.name, std::move(description), com == comNumbers.end() ? 0 : com->second});
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return PortNameLess(a.name, b.name); });
  return ports;
}

PortIdentity IdentifyPort(const std::string& devicePath, const PortScanRoots& roots) {
  const auto device = CharDevice(devicePath);
  if (!device) return {};
  const Hardware hardware = FindHardware(roots.sysfs, SysfsFolder(roots.sysfs, *device));
  PortIdentity identity;
  identity.model = UsbModel(hardware);
  // A by-id link is made from the serial number; adapters without one share a
  // link, which then leads to whichever came last.
  const bool hasSerial = !hardware.usb || !ReadLine(hardware.folder / "serial").empty();
  if (std::string byId = LinkTo(roots.devices / "serial" / "by-id", *device); !byId.empty() && hasSerial) {
    identity.kind = PortIdentity::Kind::ById;
    identity.key = std::move(byId);
  } else if (std::string byPath = LinkTo(roots.devices / "serial" / "by-path", *device); !byPath.empty()) {
    identity.kind = PortIdentity::Kind::ByPath;
    identity.key = std::move(byPath);
  } else if (hardware.usb) {
    identity.kind = PortIdentity::Kind::UsbPath;
    identity.key = hardware.below.string();
  }
  return identity;
}

bool IsSameAdapter(const PortIdentity& identity, const std::string& devicePath, const PortScanRoots& roots) {
  const auto device = CharDevice(devicePath);
  if (!device) return false;
  const Hardware hardware = FindHardware(roots.sysfs, SysfsFolder(roots.sysfs, *device));
  if (UsbModel(hardware) != identity.model) return false;
  switch (identity.kind) {
    case PortIdentity::Kind::None: return true;
    case PortIdentity::Kind::ById:
    case PortIdentity::Kind::ByPath: return CharDevice(identity.key) == device;
    case PortIdentity::Kind::UsbPath: return hardware.usb && hardware.below.string() == identity.key;
    case PortIdentity::Kind::DeviceInstance: return false;  // Windows'
  }
  return false;
}

}  // namespace brindel::platform
