// The serial ports on Windows: the system's map of serial ports (the
// SERIALCOMM key), named by the setup API where it knows the device.
#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <memory>
#include <type_traits>

#include "port_list.h"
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

// Device Manager's names of the ports it knows, by port name ("COM12").
std::map<std::string, std::string> FriendlyNames() {
  std::map<std::string, std::string> names;
  HDEVINFO rawList = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (rawList == INVALID_HANDLE_VALUE) return names;
  const DeviceList list(rawList);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.get(), index, &device); ++index) {
    HKEY rawKey = ::SetupDiOpenDevRegKey(list.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (rawKey == INVALID_HANDLE_VALUE || rawKey == nullptr) continue;
    const RegistryKey key(rawKey);
    const std::string port = Narrow(StringValue(key.get(), L"PortName").c_str());
    if (port.empty()) continue;
    wchar_t friendly[kNameChars] = {};
    if (::SetupDiGetDeviceRegistryPropertyW(list.get(), &device, SPDRP_FRIENDLYNAME, nullptr,
                                            reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                            nullptr)) {
      // "USB Serial Device (COM12)": the list shows the port's name already.
      std::string name = Narrow(friendly);
      const std::string suffix = " (" + port + ")";
      if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
      names[port] = std::move(name);
    }
  }
  return names;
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

// A COM name stays with its adapter: Windows keeps an adapter's number for it
// (by its serial number, or by the socket for one without), and gives another
// adapter a number of its own.
PortIdentity IdentifyPort(const std::string& /*devicePath*/, const PortScanRoots& /*roots*/) { return {}; }

bool IsSameAdapter(const PortIdentity& /*identity*/, const std::string& /*devicePath*/, const PortScanRoots& /*roots*/) {
  return true;
}

}  // namespace brindel::platform
