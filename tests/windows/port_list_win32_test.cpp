// The ports the system's map lists, as a serial driver (or, under Wine, the
// prefix's settings) registers them: one value per port under SERIALCOMM.
#include <windows.h>

#include <devguid.h>
#include <gtest/gtest.h>
#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port_choices.h"
#include "port_list.h"

namespace brindel {
namespace {

constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Registers ports for the test's lifetime.
class MappedPorts {
 public:
  MappedPorts() {
    ok_ = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key_, nullptr) == ERROR_SUCCESS;
  }
  ~MappedPorts() {
    for (const std::wstring& name : names_) ::RegDeleteValueW(key_, name.c_str());
    if (ok_) ::RegCloseKey(key_);
  }
  MappedPorts(const MappedPorts&) = delete;
  MappedPorts& operator=(const MappedPorts&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  bool Add(const std::wstring& device, const std::wstring& port) {
    names_.push_back(device);
    const auto bytes = static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key_, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()), bytes) ==
           ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  bool ok_ = false;
  std::vector<std::wstring> names_;
};

// A port as Device Manager knows it, for the test's lifetime: a device of the
// Ports class with its friendly name, and its port name in its device key.
class KnownPort {
 public:
  KnownPort(const std::wstring& port, const std::wstring& friendly)
      : list_(::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr)) {
    device_.cbSize = sizeof device_;
    if (list_ == INVALID_HANDLE_VALUE) return;
    const std::wstring name = L"BrindelTest" + port;
    if (!::SetupDiCreateDeviceInfoW(list_, name.c_str(), &GUID_DEVCLASS_PORTS, nullptr, nullptr, DICD_GENERATE_ID,
                                    &device_) ||
        !::SetupDiRegisterDeviceInfo(list_, &device_, 0, nullptr, nullptr, nullptr)) {
      return;
    }
    registered_ = true;
    const std::wstring shown = friendly + L" (" + port + L")";
    if (!::SetupDiSetDeviceRegistryPropertyW(list_, &device_, SPDRP_FRIENDLYNAME,
                                             reinterpret_cast<const BYTE*>(shown.c_str()),
                                             static_cast<DWORD>((shown.size() + 1) * sizeof(wchar_t)))) {
      return;
    }
    HKEY key = ::SetupDiCreateDevRegKeyW(list_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE) return;
    ok_ = ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                           static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(key);
  }
  ~KnownPort() {
    if (registered_) ::SetupDiRemoveDevice(list_, &device_);
    if (list_ != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(list_);
  }
  KnownPort(const KnownPort&) = delete;
  KnownPort& operator=(const KnownPort&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  HDEVINFO list_;
  SP_DEVINFO_DATA device_{};
  bool registered_ = false;
  bool ok_ = false;
};

std::vector<std::string> Names(const std::vector<platform::PortInfo>& ports) {
  std::vector<std::string> names;
  for (const platform::PortInfo& port : ports) names.push_back(port.name);
  return names;
}

std::ptrdiff_t Position(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : it - names.begin();
}

// Every port in the map is listed, COM1 to COM8 too (the port list puts
// those on its fixed entries), each with the number of its COM name.
TEST(PortListWin32, PortsInTheSystemsMapAreListedInOrder) {
  MappedPorts mapped;
  ASSERT_TRUE(mapped.Ok());
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest100", L"COM100"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest12", L"COM12"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest3", L"COM3"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTestNone", L""));

  const auto ports = platform::ListSerialPorts({});
  const auto names = Names(ports);
  const auto com3 = Position(names, "COM3");
  const auto com12 = Position(names, "COM12");
  const auto com100 = Position(names, "COM100");
  ASSERT_GE(com3, 0);
  EXPECT_GT(com12, com3);
  EXPECT_GT(com100, com12) << "COM12 comes before COM100";
  EXPECT_EQ(Position(names, ""), -1);
  EXPECT_EQ(ports[static_cast<std::size_t>(com3)].comNumber, 3);
  EXPECT_EQ(ports[static_cast<std::size_t>(com100)].comNumber, 100);
}

// An adapter on one of COM1 to COM8 (a CH340 on COM3, the usual case) is
// described on its fixed entry by Device Manager's name, as COM9 and up are;
// an absent fixed port stays bare.
TEST(PortListWin32, AnAdapterOnAFixedComNameShowsDeviceManagersName) {
  MappedPorts mapped;
  ASSERT_TRUE(mapped.Ok());
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTestCh340", L"COM3"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTestFtdi", L"COM12"));
  const KnownPort ch340(L"COM3", L"USB-SERIAL CH340");
  const KnownPort ftdi(L"COM12", L"USB Serial Port");
  ASSERT_TRUE(ch340.Ok() && ftdi.Ok());

  PortChoices choices;
  choices.Refresh(3, platform::ListSerialPorts({}));
  const auto& entries = choices.Entries();
  ASSERT_GE(entries.size(), 9u);
  EXPECT_EQ(ListText(entries[2]), "COM3  USB-SERIAL CH340");
  EXPECT_EQ(choices.PortNameAt(2), "Com3");
  const auto com12 = std::find_if(entries.begin(), entries.end(), [](const PortChoice& c) { return c.label == "COM12"; });
  ASSERT_NE(com12, entries.end());
  EXPECT_EQ(ListText(*com12), "COM12  USB Serial Port");
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const PortChoice& c) { return c.label == "COM3"; }), 1);
}

TEST(PortListWin32, APortRemovedFromTheMapGoes) {
  {
    MappedPorts mapped;
    ASSERT_TRUE(mapped.Ok());
    ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest42", L"COM42"));
    ASSERT_GE(Position(Names(platform::ListSerialPorts({})), "COM42"), 0);
  }
  EXPECT_EQ(Position(Names(platform::ListSerialPorts({})), "COM42"), -1);
}

}  // namespace
}  // namespace brindel
