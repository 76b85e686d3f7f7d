// The ports the machine has, found as a user's adapter would be: a device node
// under the device folder that leads to a pseudo-terminal, bind-mounted onto
// an empty file (needs root; skipped where mounting is not allowed).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bound_node.h"
#include "port_list.h"
#include "pty_peer.h"
#include "session_terminal.h"
#include "temp_dir.h"

namespace brindel {
namespace {

namespace fs = std::filesystem;
using platform::ListSerialPorts;
using platform::PortInfo;
using platform::PortScanRoots;

std::optional<PortInfo> Find(const std::vector<PortInfo>& ports, const std::string& name) {
  const auto it = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.name == name; });
  if (it == ports.end()) return std::nullopt;
  return *it;
}

std::string Names(const std::vector<PortInfo>& ports) {
  std::string names;
  for (const PortInfo& port : ports) names += port.name + " ";
  return names;
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << '\n';
}

std::string DeviceNumbers(const fs::path& node) {
  struct stat info {};
  if (::stat(node.c_str(), &info) != 0) return {};
  return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

PortScanRoots Roots(const fs::path& devices, const fs::path& sysfs, const fs::path& settingsFile = {}) {
  return {.devices = devices, .sysfs = sysfs, .settingsFile = settingsFile, .proc = "/proc"};
}

#define SKIP_UNLESS_BOUND(node) \
  if (!(node).Bound()) GTEST_SKIP() << (node).Error()

// The real device folder, as the window looks at it: an adapter plugged in
// shows up under its name, pulled it goes.
TEST(PortList, AnAdapterUnderDevAppearsAndGoes) {
  test::PtyPeer board;
  ASSERT_TRUE(board.Ok());
  std::string name;
  {
    test::BoundNode adapter(board.SlavePath(), "/dev", "ttyACM*", 60);
    SKIP_UNLESS_BOUND(adapter);
    name = adapter.Name();
    const auto ports = ListSerialPorts({});
    const auto found = Find(ports, name);
    ASSERT_TRUE(found) << "listed: " << Names(ports);
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
      return platform::PortNameLess(a.name, b.name);
    }));
  }
  EXPECT_FALSE(Find(ListSerialPorts({}), name)) << "a pulled adapter is still listed";
}

// Terminals that are no serial line stay out whatever name their node has;
// a pseudo-terminal bound next to them is listed, so the scan did see them.
TEST(PortList, TerminalsThatAreNoLineNeverShow) {
  const test::TempCwd dir;
  test::PtyPeer board;
  test::SessionTerminal session;
  ASSERT_TRUE(board.Ok());
  ASSERT_TRUE(session.Ok());
  const test::BoundNode line(board.SlavePath(), dir.Path(), "ttyUSB0");
  SKIP_UNLESS_BOUND(line);

  struct Case {
    fs::path device;
    const char* node;
  };
  const Case cases[] = {
      {"/dev/ptmx", "ttyUSB1"},  {"/dev/console", "ttyUSB2"}, {"/dev/tty", "ttyACM0"},
      {"/dev/tty1", "ttyAMA0"},  {session.SlavePath(), "rfcomm0"},
  };
  std::vector<std::unique_ptr<test::BoundNode>> nodes;
  for (const Case& c : cases) {
    if (!fs::exists(c.device)) continue;
    nodes.push_back(std::make_unique<test::BoundNode>(c.device, dir.Path(), c.node));
    ASSERT_TRUE(nodes.back()->Bound()) << nodes.back()->Error();
  }
  const auto ports = ListSerialPorts(Roots(dir.Path(), dir.Path() / "no-sysfs"));
  EXPECT_TRUE(Find(ports, "ttyUSB0")) << "listed: " << Names(ports);
  for (const Case& c : cases) EXPECT_FALSE(Find(ports, c.node)) << c.node << " leads to " << c.device;
  // Nor do the real ones show under their own names.
  const auto real = ListSerialPorts({});
  for (const char* name : {"ptmx", "console", "tty", "tty0", "tty1"}) EXPECT_FALSE(Find(real, name)) << name;
}

// What sysfs knows of the device (maker and product) and its by-id name make
// the description; names that are no serial line's are not looked at.
TEST(PortList, DescriptionFromSysfsAndById) {
  const test::TempCwd dir;
  test::PtyPeer board;
  test::PtyPeer other;
  ASSERT_TRUE(board.Ok() && other.Ok());
  const fs::path dev = dir.Path() / "dev";
  const fs::path sys = dir.Path() / "sys";
  fs::create_directories(dev);
  const test::BoundNode arduino(board.SlavePath(), dev, "ttyACM0");
  SKIP_UNLESS_BOUND(arduino);
  const test::BoundNode plain(other.SlavePath(), dev, "ttyUSB3");
  const test::BoundNode notSerial(other.SlavePath(), dev, "ttyX0");
  ASSERT_TRUE(plain.Bound() && notSerial.Bound());

  // The kernel's layout: the device's numbers lead to its tty folder, whose
  // "device" is the USB interface below the USB device that names itself.
  const fs::path usbDevice = sys / "devices/pci0000:00/usb1/1-1";
  const fs::path tty = usbDevice / "1-1:1.0/tty/ttyACM0";
  fs::create_directories(tty);
  fs::create_directory_symlink("../..", tty / "device");
  WriteText(usbDevice / "manufacturer", "Arduino (www.arduino.cc)");
  WriteText(usbDevice / "product", "Uno R3");
  fs::create_directories(sys / "dev/char");
  fs::create_directory_symlink(tty, sys / "dev/char" / DeviceNumbers(arduino.Path()));
  fs::create_directories(dev / "serial/by-id");
  fs::create_symlink("../../ttyACM0", dev / "serial/by-id/usb-Arduino_Uno_7573-if00");

  const auto ports = ListSerialPorts(Roots(dev, sys));
  ASSERT_EQ(ports.size(), 2u) << Names(ports);
  EXPECT_EQ(ports[0], (PortInfo{"ttyACM0", "Arduino (www.arduino.cc) Uno R3, usb-Arduino_Uno_7573-if00"}));
  EXPECT_EQ(ports[1], (PortInfo{"ttyUSB3", ""}));
}

// A USB adapter is named by its own USB device, the parent of its interface,
// and never by the hub or host controller above it; without names of its own
// it is given by its vendor and product numbers.
TEST(PortList, AnAdapterIsNamedByItsOwnUsbDevice) {
  const test::TempCwd dir;
  const fs::path dev = dir.Path() / "dev";
  const fs::path sys = dir.Path() / "sys";
  fs::create_directories(dev);
  fs::create_directories(sys / "dev/char");
  const fs::path rootHub = sys / "devices/pci0000:00/0000:00:14.0/usb1";
  WriteText(rootHub / "idVendor", "1d6b");
  WriteText(rootHub / "idProduct", "0002");
  WriteText(rootHub / "manufacturer", "Linux 6.1.0-13-amd64 xhci-hcd");
  WriteText(rootHub / "product", "xHCI Host Controller");
  const fs::path hub = rootHub / "1-1";
  WriteText(hub / "idVendor", "1a40");
  WriteText(hub / "idProduct", "0201");
  WriteText(hub / "manufacturer", "Terminus Technology Inc.");
  WriteText(hub / "product", "USB 2.0 Hub [MTT]");

  struct Case {
    const char* name;
    fs::path usbDevice;  // where the adapter is plugged in, and its USB address
    const char* vendorId;
    const char* productId;
    const char* maker;  // "" for none
    const char* product;
    std::string description;
  };
  const Case cases[] = {
      {"ttyUSB0", hub / "1-1.2", "1a86", "7523", "", "", "1a86:7523"},
      {"ttyUSB1", rootHub / "1-2", "10c4", "ea60", "", "", "10c4:ea60"},
      {"ttyUSB2", hub / "1-1.3", "0403", "6001", "FTDI", "FT232R USB UART", "FTDI FT232R USB UART"},
      {"ttyUSB3", hub / "1-1.4", "067b", "2303", "Prolific Technology Inc.", "", "Prolific Technology Inc."},
  };
  unsigned minorNumber = 0;
  for (const Case& c : cases) {
    if (::mknod((dev / c.name).c_str(), S_IFCHR | 0600, makedev(188, minorNumber)) != 0) {
      GTEST_SKIP() << "mknod not allowed here";
    }
    WriteText(c.usbDevice / "idVendor", c.vendorId);
    WriteText(c.usbDevice / "idProduct", c.productId);
    if (*c.maker != '\0') WriteText(c.usbDevice / "manufacturer", c.maker);
    if (*c.product != '\0') WriteText(c.usbDevice / "product", c.product);
    // usb-serial's layout: interface / port / tty class folder, whose "device" is the port.
    const fs::path interface = c.usbDevice / (c.usbDevice.filename().string() + ":1.0");
    WriteText(interface / "bInterfaceNumber", "00");
    const fs::path tty = interface / c.name / "tty" / c.name;
    fs::create_directories(tty);
    fs::create_directory_symlink(std::string("../../../") + c.name, tty / "device");
    fs::create_directory_symlink(tty, sys / "dev/char" / ("188:" + std::to_string(minorNumber++)));
  }
  const auto ports = ListSerialPorts(Roots(dev, sys));
  for (const Case& c : cases) {
    const auto found = Find(ports, c.name);
    ASSERT_TRUE(found) << c.name << " in " << Names(ports);
    EXPECT_EQ(found->description, c.description) << c.name;
  }
}

// A by-id link that leads to a node with an unusual name still finds it.
TEST(PortList, ByIdLinkFindsANodeWithAnyName) {
  const test::TempCwd dir;
  test::PtyPeer board;
  ASSERT_TRUE(board.Ok());
  const test::BoundNode node(board.SlavePath(), dir.Path(), "ttyCH341USB0");
  SKIP_UNLESS_BOUND(node);
  fs::create_directories(dir.Path() / "serial/by-id");
  fs::create_symlink("../../ttyCH341USB0", dir.Path() / "serial/by-id/usb-1a86_USB_Serial-if00-port0");
  EXPECT_EQ(ListSerialPorts(Roots(dir.Path(), dir.Path() / "none")),
            (std::vector<PortInfo>{{"ttyCH341USB0", "usb-1a86_USB_Serial-if00-port0"}}));
}

// ttyS ports: only those with a UART behind them (the kernel makes nodes for
// absent ones), each with the "ComN" name that reaches it unless the settings
// file maps that name elsewhere.
TEST(PortList, LegacyPortsWithAUartAndTheComNameThatReachesThem) {
  const test::TempCwd dir;
  const fs::path dev = dir.Path() / "dev";
  const fs::path sys = dir.Path() / "sys";
  fs::create_directories(dev);
  struct Case {
    int port;
    const char* uartType;  // sysfs "type": 0 is no UART, 4 a 16550A
    bool listed;
    int comNumber;
  };
  // Com2 is mapped to another device below: ttyS1 is no longer reached by it.
  const Case cases[] = {{0, "4", true, 1},  {1, "4", true, 0},  {7, "4", true, 8},
                        {8, "4", true, 9},  {9, "0", false, 0}, {31, "4", true, 32}};
  dir.WriteFile("Kandrel.ini", "[Ports]\nCom2=/nonexistent/ttyUSB9\nCom3=\n");
  for (const Case& c : cases) {
    const std::string name = "ttyS" + std::to_string(c.port);
    if (::mknod((dev / name).c_str(), S_IFCHR | 0600, makedev(4, 64 + c.port)) != 0) {
      GTEST_SKIP() << "mknod not allowed here";
    }
    const fs::path folder = sys / "devices/platform/serial8250/tty" / name;
    WriteText(folder / "type", c.uartType);
    fs::create_directories(sys / "dev/char");
    fs::create_directory_symlink(folder, sys / "dev/char" / ("4:" + std::to_string(64 + c.port)));
  }
  const auto ports = ListSerialPorts(Roots(dev, sys, "Kandrel.ini"));
  for (const Case& c : cases) {
    const std::string name = "ttyS" + std::to_string(c.port);
    const auto found = Find(ports, name);
    EXPECT_EQ(found.has_value(), c.listed) << name;
    if (found) {
      EXPECT_EQ(found->comNumber, c.comNumber) << name;
    }
  }
}

// A port that the settings file maps a "ComN" name to is reached through that
// name, by whatever path the mapping takes; the lowest such N is given.
TEST(PortList, PortsMappedToComNamesCarryTheirNumber) {
  const test::TempCwd dir;
  test::PtyPeer board;
  test::PtyPeer other;
  ASSERT_TRUE(board.Ok() && other.Ok());
  const test::BoundNode mapped(board.SlavePath(), dir.Path(), "ttyUSB0");
  SKIP_UNLESS_BOUND(mapped);
  const test::BoundNode spare(other.SlavePath(), dir.Path(), "ttyUSB1");
  ASSERT_TRUE(spare.Bound());
  fs::create_directories(dir.Path() / "serial/by-id");
  const fs::path byId = dir.Path() / "serial/by-id/usb-FTDI_FT232R-if00-port0";
  fs::create_symlink("../../ttyUSB0", byId);
  dir.WriteFile("Kandrel.ini", "[Ports]\nCom16=" + mapped.Path().string() + "\nCom6=" + byId.string() + "\n");
  const auto ports = ListSerialPorts(Roots(dir.Path(), dir.Path() / "none", "Kandrel.ini"));
  EXPECT_EQ(ports, (std::vector<PortInfo>{{"ttyUSB0", "usb-FTDI_FT232R-if00-port0", 6}, {"ttyUSB1", "", 0}}));
}

// Opens of files in the watched folders, counted by the kernel.
class OpenCounter {
 public:
  OpenCounter() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;
  bool Watch(const fs::path& folder) { return fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) >= 0; }
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0 && event->len > 0) ++opens;  // a file in the folder, not the folder
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

// The sessions' terminals come from one read of the process folder per
// listing, however many ports there are: each process's stat file is opened
// once. A port that is a session's terminal there stays out of the list.
TEST(PortList, ProcessesAreReadOncePerListing) {
  const test::TempCwd dir;
  const fs::path dev = dir.Path() / "dev";
  const fs::path proc = dir.Path() / "proc";
  fs::create_directories(dev);
  constexpr unsigned kUsbMajor = 188;
  constexpr unsigned kPorts = 6;
  constexpr unsigned kSessionPort = 5;  // ttyUSB5: a terminal program's session runs on it
  for (unsigned n = 0; n < kPorts; ++n) {
    if (::mknod((dev / ("ttyUSB" + std::to_string(n))).c_str(), S_IFCHR | 0600, makedev(kUsbMajor, n)) != 0) {
      GTEST_SKIP() << "mknod not allowed here";
    }
  }
  constexpr int kProcesses = 40;
  OpenCounter counter;
  for (int pid = 100; pid < 100 + kProcesses; ++pid) {
    // tty_nr packs major into bits 8-19 and minor into 0-7; 0 is none.
    const unsigned tty = pid == 120 ? (kUsbMajor << 8) | kSessionPort : 0;
    const std::string name = pid == 120 ? "minicom) (x" : "sleep";
    WriteText(proc / std::to_string(pid) / "stat", std::to_string(pid) + " (" + name + ") S 1 " +
                                                       std::to_string(pid) + " " + std::to_string(pid) + " " +
                                                       std::to_string(tty) + " 0 4194560 0 0");
    ASSERT_TRUE(counter.Watch(proc / std::to_string(pid)));
  }
  PortScanRoots roots = Roots(dev, dir.Path() / "no-sysfs");
  roots.proc = proc;
  const auto ports = ListSerialPorts(roots);

  EXPECT_EQ(Names(ports), "ttyUSB0 ttyUSB1 ttyUSB2 ttyUSB3 ttyUSB4 ");
  EXPECT_EQ(counter.Opens(), kProcesses) << "stat files opened for " << kPorts << " ports";
}

TEST(PortList, NamesSortWithTheirNumbers) {
  const std::vector<std::string> sorted = {"COM9", "COM12", "COM100", "rfcomm0", "ttyACM2", "ttyACM10",
                                           "ttyS8", "ttyUSB0", "ttyUSB01", "ttyUSB9"};
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(platform::PortNameLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
    EXPECT_FALSE(platform::PortNameLess(sorted[i + 1], sorted[i])) << sorted[i + 1] << " < " << sorted[i];
  }
}

}  // namespace
}  // namespace brindel
