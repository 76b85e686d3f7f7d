// The ports the system's map lists, as a serial driver (or, under Wine, the
// prefix's settings) registers them: one value per port under SERIALCOMM;
// Device Manager's devices that carry their names; and, after a hang-up, the
// reopen that reaches only the device that carried the name before.
#include <windows.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <gtest/gtest.h>
#include <setupapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "port_choices.h"
#include "port_list.h"
#include "serial_comm.h"
#include "temp_dir.h"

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
// Each is a device instance of its own, with an ID of its own.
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
    ::RegCloseKey(key);
    ok_ = SetPortName(port);
  }
  ~KnownPort() {
    if (registered_) ::SetupDiRemoveDevice(list_, &device_);
    if (list_ != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(list_);
  }
  KnownPort(const KnownPort&) = delete;
  KnownPort& operator=(const KnownPort&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }

  // The number the device carries now; none ("") stands for a device that is
  // not there (pulled), whose instance keeps its ID for when it comes back.
  bool SetPortName(const std::wstring& port) {
    HKEY key = ::SetupDiOpenDevRegKey(list_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_SET_VALUE);
    if (key == INVALID_HANDLE_VALUE) return false;
    const LONG status = port.empty() ? ::RegDeleteValueW(key, L"PortName")
                                     : ::RegSetValueExW(key, L"PortName", 0, REG_SZ,
                                                        reinterpret_cast<const BYTE*>(port.c_str()),
                                                        static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }

  [[nodiscard]] std::string InstanceId() {
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (!::SetupDiGetDeviceInstanceIdA(list_, &device_, id, sizeof id, nullptr)) return {};
    return id;
  }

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

// A COM port that opens under Wine without hardware: the prefix's dosdevices
// link comN to /dev/ptmx, each open of which is a fresh pseudo-terminal.
// Wine starts Unix programs as it starts its own, but without a process to
// wait on: the link is there once the port opens.
class WineComLink {
 public:
  explicit WineComLink(int number) : name_("COM" + std::to_string(number)) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr) return;
    link_ = std::string(prefix) + "/dosdevices/com" + std::to_string(number);
    RunUnix("Z:\\bin\\ln", "ln -sfn /dev/ptmx \"" + link_ + "\"");
    ok_ = WaitUntilOpens(true);
  }
  ~WineComLink() {
    if (link_.empty()) return;
    RunUnix("Z:\\bin\\rm", "rm -f \"" + link_ + "\"");
    WaitUntilOpens(false);
  }
  WineComLink(const WineComLink&) = delete;
  WineComLink& operator=(const WineComLink&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] const std::string& Name() const { return name_; }

 private:
  static void RunUnix(const std::string& program, std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &process)) {
      if (process.hThread != nullptr) ::CloseHandle(process.hThread);
      if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
    }
  }
  [[nodiscard]] bool Opens() const {
    const std::string path = "\\\\.\\" + name_;
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
  }
  bool WaitUntilOpens(bool opens) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Opens() != opens) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string name_;
  std::string link_;
  bool ok_ = false;
};

#define NEED_COM_LINK(link)                                                          \
  if (std::getenv("WINEPREFIX") == nullptr) GTEST_SKIP() << "needs Wine's prefix"; \
  ASSERT_TRUE((link).Ok()) << "no dosdevices link for " << (link).Name()

// After a hang-up the reopen goes by the COM name, but only to the device
// instance that carried it at the open: another adapter given that number
// meanwhile gets no speed bytes, and the same one is reached when it comes back.
TEST(PortListWin32, TheReopenReachesOnlyTheDeviceInstanceThatCarriedTheName) {
  const WineComLink link(231);
  NEED_COM_LINK(link);
  test::TempCwd cwd;
  KnownPort ch340(L"COM231", L"USB-SERIAL CH340");
  ASSERT_TRUE(ch340.Ok());
  ASSERT_FALSE(ch340.InstanceId().empty());

  CSerialComm comm;
  comm.m_strPort = "Com231";  // as the list's entry sets it
  ASSERT_TRUE(comm.OpenPort());
  EXPECT_EQ(comm.Identity().kind, platform::PortIdentity::Kind::DeviceInstance);
  EXPECT_EQ(comm.Identity().key, ch340.InstanceId());

  // A hang-up and the same adapter still there: opened again.
  comm.DropLostPort();
  ASSERT_TRUE(comm.IsLost());
  EXPECT_TRUE(comm.ReopenLostPort());
  EXPECT_TRUE(comm.m_hComm.IsOpen());

  // Pulled: the bare link alone is not the adapter.
  comm.DropLostPort();
  ASSERT_TRUE(ch340.SetPortName(L""));
  EXPECT_FALSE(comm.ReopenLostPort());
  EXPECT_FALSE(comm.m_hComm.IsOpen());

  {
    // Another adapter given COM231 meanwhile (in Device Manager, say).
    KnownPort ftdi(L"COM231", L"USB Serial Port");
    ASSERT_TRUE(ftdi.Ok());
    ASSERT_NE(ftdi.InstanceId(), ch340.InstanceId());
    EXPECT_FALSE(comm.ReopenLostPort());
    EXPECT_FALSE(comm.m_hComm.IsOpen());
    EXPECT_TRUE(comm.IsLost());
  }

  // The first one back, under its number.
  ASSERT_TRUE(ch340.SetPortName(L"COM231"));
  EXPECT_TRUE(comm.ReopenLostPort());
  EXPECT_TRUE(comm.m_hComm.IsOpen());
  EXPECT_FALSE(comm.IsLost());
}

// A COM name with no device in the setup API (a link of Wine's alone, a port
// whose driver registers no device) has nothing to check: the reopen goes by
// the name, as it always did.
TEST(PortListWin32, APortWithoutADeviceIsReopenedByItsName) {
  const WineComLink link(232);
  NEED_COM_LINK(link);
  test::TempCwd cwd;
  CSerialComm comm;
  comm.m_strPort = "COM232";
  ASSERT_TRUE(comm.OpenPort());
  EXPECT_EQ(comm.Identity().kind, platform::PortIdentity::Kind::None);
  comm.DropLostPort();
  ASSERT_TRUE(comm.IsLost());
  EXPECT_TRUE(comm.ReopenLostPort());
  EXPECT_TRUE(comm.m_hComm.IsOpen());
}

}  // namespace
}  // namespace brindel
