// The serial ports on Windows: the system's map of serial ports (the
// SERIALCOMM key), named by the setup API where it knows the device, and
// known again after a hang-up by the device instance that carries the name.
#include <windows.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <type_traits>

#include "port_list.h"
#include "port_name_compare.h"
#include "port_path.h"
#include "wide_text.h"

namespace brindel::platform {
namespace {

struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct DeviceListCloser {
  void operator()(HDEVINFO list) const { ::SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceListCloser>;

constexpr DWORD kNameChars = 256;

// A string value of a key; empty when missing or not a string.
std::wstring StringValue(HKEY key, const wchar_t* name) {
  wchar_t text[kNameChars] = {};
  DWORD type = 0;
  DWORD bytes = sizeof text - sizeof(wchar_t);  // room for a terminator the value may lack
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return text;
}

// The port names in the system's map: one string value per present port.
std::vector<std::string> MappedPortNames() {
  HKEY raw = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return {};
  }
  const RegistryKey key(raw);
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t valueName[kNameChars] = {};
    DWORD nameChars = kNameChars;
    wchar_t data[kNameChars] = {};
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = ::RegEnumValueW(key.get(), index, valueName, &nameChars, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    if (std::string name = Narrow(data); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Calls back with each present device of the Ports class that carries a port
// name in its device key ("COM12"), until the callback returns false.
using PortDeviceVisit = std::function<bool(HDEVINFO list, SP_DEVINFO_DATA& device, const std::string& port)>;
void ForEachPortDevice(const PortDeviceVisit& visit) {
  HDEVINFO rawList = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (rawList == INVALID_HANDLE_VALUE) return;
  const DeviceList list(rawList);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.get(), index, &device); ++index) {
    HKEY rawKey = ::SetupDiOpenDevRegKey(list.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (rawKey == INVALID_HANDLE_VALUE || rawKey == nullptr) continue;
    const RegistryKey key(rawKey);
    const std::string port = Narrow(StringValue(key.get(), L"PortName").c_str());
    if (!port.empty() && !visit(list.get(), device, port)) return;
  }
}

// Device Manager's names of the ports it knows, by port name ("COM12").
std::map<std::string, std::string> FriendlyNames() {
  std::map<std::string, std::string> names;
  ForEachPortDevice([&](HDEVINFO list, SP_DEVINFO_DATA& device, const std::string& port) {
    wchar_t friendly[kNameChars] = {};
    if (::SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_FRIENDLYNAME, nullptr,
                                            reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                            nullptr)) {
      // "USB Serial Device (COM12)": the list shows the port's name already.
      std::string name = Narrow(friendly);
      const std::string suffix = " (" + port + ")";
      if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
      names[port] = std::move(name);
    }
    return true;
  });
  return names;
}

// The port name a device path opens: "COM12" of "\\.\COM12"; empty for a
// path that names no device of its own (a file, "\\.\pipe\x").
std::string PortNameOf(const std::string& devicePath) {
  std::string name = devicePath;
  for (const char* prefix : {"\\\\.\\", "\\\\?\\"}) {
    if (name.starts_with(prefix)) name.erase(0, std::char_traits<char>::length(prefix));
  }
  if (name.ends_with(':')) name.pop_back();
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return {};
  return name;
}

// The device instance ID of the present device that carries the port name,
// such as USB\VID_1A86&PID_7523\5&2A1F3C4D&0&2; empty when none does.
std::string DeviceInstanceOf(const std::string& portName) {
  std::string instance;
  if (portName.empty()) return instance;
  ForEachPortDevice([&](HDEVINFO list, SP_DEVINFO_DATA& device, const std::string& port) {
    if (!SameNameInAnyCase(port, portName)) return true;
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::SetupDiGetDeviceInstanceIdW(list, &device, id, MAX_DEVICE_ID_LEN, nullptr)) instance = Narrow(id);
    return false;
  });
  return instance;
}

}  // namespace

std::vector<PortInfo> ListSerialPorts(const PortScanRoots& /*roots*/) {
  const std::map<std::string, std::string> friendly = FriendlyNames();
  std::vector<PortInfo> ports;
  for (std::string& name : MappedPortNames()) {
    if (std::any_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.name == name; })) continue;
    const auto known = friendly.find(name);
    const int number = ComPortNumber(name);
    ports.push_back({std::move(name), known == friendly.end() ? std::string() : known->second, number});
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return PortNameLess(a.name, b.name); });
  return ports;
}

// How Windows numbers its ports: the Ports class installer gives a device
// instance a COM number when the instance is first installed, writes it as
// the PortName of its device key, and reserves it in the COM name arbiter's
// database for as long as the instance stays installed, plugged in or not. A
// USB adapter's instance ID comes from its serial number, so it finds its
// number again in any socket; one without a serial number (most CH340s) gets
// an instance per socket, so the same socket finds the same number. Another
// adapter is another instance and gets a free number of its own. So a
// different adapter seldom comes under the same number; it does when the
// number is given to it in Device Manager (Port Settings, Advanced), when
// the old instance was uninstalled and its number freed, or when a virtual
// port driver names its ports itself. An adapter of the same model without a
// serial number in the same socket is the same instance to Windows, and here.
// So the reopen goes by the COM name as before, but only while the device
// instance that carries that name is still the one opened.
PortIdentity IdentifyPort(const std::string& devicePath, const PortScanRoots& /*roots*/) {
  PortIdentity identity;
  if (std::string instance = DeviceInstanceOf(PortNameOf(devicePath)); !instance.empty()) {
    identity.kind = PortIdentity::Kind::DeviceInstance;
    identity.key = std::move(instance);
  }
  return identity;  // a COM name with no device in the setup API (a bare link) has no identity
}

bool IsSameAdapter(const PortIdentity& identity, const std::string& devicePath, const PortScanRoots& /*roots*/) {
  switch (identity.kind) {
    case PortIdentity::Kind::None: return true;
    case PortIdentity::Kind::DeviceInstance: return DeviceInstanceOf(PortNameOf(devicePath)) == identity.key;
    default: return false;  // the kinds of other systems
  }
}

}  // namespace brindel::platform
