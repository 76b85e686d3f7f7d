// The ports the system's map lists, as a serial driver (or, under Wine, the
// prefix's settings) registers them: one value per port under SERIALCOMM.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

std::vector<std::string> Names(const std::vector<platform::PortInfo>& ports) {
  std::vector<std::string> names;
  for (const platform::PortInfo& port : ports) names.push_back(port.name);
  return names;
}

std::ptrdiff_t Position(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : it - names.begin();
}

TEST(PortListWin32, PortsInTheSystemsMapPastTheEightAreListedInOrder) {
  MappedPorts mapped;
  ASSERT_TRUE(mapped.Ok());
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest100", L"COM100"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest12", L"COM12"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTest3", L"COM3"));
  ASSERT_TRUE(mapped.Add(L"\\Device\\BrindelTestNone", L""));

  const auto names = Names(platform::ListSerialPorts({}));
  const auto com12 = Position(names, "COM12");
  const auto com100 = Position(names, "COM100");
  EXPECT_GE(com12, 0);
  EXPECT_GT(com100, com12) << "COM12 comes before COM100";
  EXPECT_EQ(Position(names, "COM3"), -1) << "the list shows COM3 already";
  EXPECT_EQ(Position(names, ""), -1);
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
