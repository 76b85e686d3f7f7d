#include "port_path.h"

#include <gtest/gtest.h>


namespace brindel::platform {
namespace {

struct PortCase {
  const char* name;
  std::string portName;
  std::string override;
  std::string expected;
};

TEST(WindowsPortPath, NamesReachTheDeviceNamespace) {
  const std::vector<PortCase> cases = {
      {"ComN as a device", "Com4", "", "\\\\.\\Com4"},
      {"COM10 and above only open with the prefix", "COM12", "", "\\\\.\\COM12"},
      {"other names are devices too, never files here", "NUL", "", "\\\\.\\NUL"},
      {"a device path stands", "\\\\.\\COM3", "", "\\\\.\\COM3"},
      {"COM4: is COM4", "COM4:", "", "\\\\.\\COM4"},
      {"com12: is com12", "com12:", "", "\\\\.\\com12"},
      {"an override takes COM4: too", "COM4:", "\\\\.\\COM9", "\\\\.\\COM9"},
      {"a colon after another name stays", "LPT1:", "", "\\\\.\\LPT1:"},
      {"an override takes ComN names", "com3", "\\\\.\\COM9", "\\\\.\\COM9"},
      {"an override leaves device paths alone", "\\\\.\\COM3", "\\\\.\\COM9", "\\\\.\\COM3"},
      {"an override leaves other names alone", "ttyS0", "\\\\.\\COM9", "\\\\.\\ttyS0"},
      {"no name", "", "\\\\.\\COM9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings file's [Ports] section is a Linux matter: Windows names its ports itself.
    EXPECT_EQ(ResolvePortPath(c.portName, "Kandrel.ini", c.override), c.expected);
  }
}

}  // namespace
}  // namespace brindel::platform
