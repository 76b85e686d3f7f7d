#include "port_path.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace brindel {
namespace {

TEST(PortPath, NamesToDevices) {
  test::TempCwd cwd;
  cwd.WriteFile("Kandrel.ini",
                "[Ports]\ncom4 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\nCom6=\n"
                "Com3=null\nCom5=pts/4\n");
  struct Case {
    std::string name;
    std::string override;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Com1", "", "/dev/ttyS0"},
      {"COM8", "", "/dev/ttyS7"},
      {"cOm12", "", "/dev/ttyS11"},
      {"Com4", "", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},  // mapped, no length limit
      {"Com6", "", "/dev/ttyS5"},                                                       // empty mapping ignored
      {"Com3", "", "/dev/null"},     // a mapped name is a device name, never a file here
      {"Com5", "/dev/pts/9", "/dev/pts/4"},
      {"Com2", "/dev/pts/9", "/dev/pts/9"},                                             // demo override
      {"Com4", "/dev/pts/9", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"Com0", "", "/dev/Com0"},
      {"Com01", "", "/dev/Com01"},
      {"ComX", "", "/dev/ComX"},
      {"ttyUSB0", "", "/dev/ttyUSB0"},
      {"pts/3", "/dev/pts/9", "/dev/pts/3"},
      {"/tmp/board", "", "/tmp/board"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.override);
    EXPECT_EQ(platform::ResolvePortPath(c.name, "Kandrel.ini", c.override), c.expected);
  }
}

}  // namespace
}  // namespace brindel
