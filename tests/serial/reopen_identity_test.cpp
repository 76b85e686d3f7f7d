// After a hang-up only the same adapter is opened again. Adapters are
// pseudo-terminals bound onto nodes of a device folder of the test's own, with
// the links udev would make (serial/by-id, serial/by-path) and the sysfs
// folders the kernel would show for a USB adapter (needs root to bind; skipped
// otherwise).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "bound_node.h"
#include "pty_peer.h"
#include "serial_comm.h"
#include "temp_dir.h"

namespace brindel {
namespace {

namespace fs = std::filesystem;
using platform::PortIdentity;
using Bytes = std::vector<std::uint8_t>;

struct Adapter {
  Adapter(std::string nodeName, std::string byIdLink, std::string byPathLink, std::string usbPlace,
          std::string usbModel = "1a86:7523", std::string serialNumber = "")
      : node(std::move(nodeName)),
        byId(std::move(byIdLink)),
        byPath(std::move(byPathLink)),
        place(std::move(usbPlace)),
        model(std::move(usbModel)),
        serial(std::move(serialNumber)) {}
  std::string node;    // "ttyUSB3"
  std::string byId;    // its serial/by-id link's name, "" for none
  std::string byPath;  // its serial/by-path link's name, "" for none
  std::string place;   // its USB address, "1-2": the socket it is in
  std::string model;   // vendor:product
  std::string serial;  // "" for none, as many CH340s
};

// A device folder and sysfs tree that adapters are plugged into and pulled from.
class FakeMachine {
 public:
  explicit FakeMachine(const fs::path& root) : dev_(root / "dev"), sys_(root / "sys") {
    fs::create_directories(dev_ / "serial/by-id");
    fs::create_directories(dev_ / "serial/by-path");
    fs::create_directories(sys_ / "dev/char");
  }

  [[nodiscard]] platform::PortScanRoots Roots() const {
    platform::PortScanRoots roots;
    roots.devices = dev_;
    roots.sysfs = sys_;
    return roots;
  }
  [[nodiscard]] std::string Path(const std::string& node) const { return (dev_ / node).string(); }

  // False (with the reason) when the node cannot be bound here.
  bool Plug(const test::PtyPeer& line, const Adapter& adapter, std::string* error) {
    auto node = std::make_unique<test::BoundNode>(line.SlavePath(), dev_, adapter.node);
    if (!node->Bound()) {
      *error = node->Error();
      return false;
    }
    nodes_[adapter.node] = std::move(node);
    if (!adapter.byId.empty()) PointLink("by-id", adapter.byId, adapter.node);
    if (!adapter.byPath.empty()) PointLink("by-path", adapter.byPath, adapter.node);

    const fs::path usbDevice = sys_ / "devices/pci0000:00/0000:00:14.0/usb1" / adapter.place;
    WriteText(usbDevice / "idVendor", adapter.model.substr(0, 4));
    WriteText(usbDevice / "idProduct", adapter.model.substr(5));
    if (!adapter.serial.empty()) WriteText(usbDevice / "serial", adapter.serial);
    const fs::path tty = usbDevice / (adapter.place + ":1.0") / adapter.node / "tty" / adapter.node;
    fs::create_directories(tty);
    fs::create_directory_symlink("../../../" + adapter.node, tty / "device");
    struct stat info {};
    ::stat(line.SlavePath().c_str(), &info);
    const fs::path numbers =
        sys_ / "dev/char" / (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
    fs::remove(numbers);
    fs::create_directory_symlink(tty, numbers);
    places_[adapter.node] = {usbDevice, numbers};
    return true;
  }

  // Pulled: the node, the links that led to it and its sysfs folders go.
  void Unplug(const std::string& node) {
    for (const char* kind : {"by-id", "by-path"}) {
      for (const auto& link : fs::directory_iterator(dev_ / "serial" / kind)) {
        if (fs::read_symlink(link.path()).filename() == node) fs::remove(link.path());
      }
    }
    nodes_.erase(node);
    fs::remove_all(places_[node].first);
    fs::remove(places_[node].second);
    places_.erase(node);
  }

  // udev makes the link anew for the adapter that came last (or is left).
  void PointLink(const std::string& kind, const std::string& name, const std::string& node) {
    const fs::path link = dev_ / "serial" / kind / name;
    fs::remove(link);
    fs::create_symlink("../../" + node, link);
  }

 private:
  static void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
  }

  fs::path dev_;
  fs::path sys_;
  std::map<std::string, std::unique_ptr<test::BoundNode>> nodes_;
  std::map<std::string, std::pair<fs::path, fs::path>> places_;  // USB device folder, numbers link
};

class ReopenTest : public ::testing::Test {
 protected:
  void SetUp() override { comm.SetDeviceRoots(machine.Roots()); }

  // Plugs a new line standing for the adapter; the test is skipped where nodes cannot be bound.
  test::PtyPeer& Plug(const Adapter& adapter) {
    lines.push_back(std::make_unique<test::PtyPeer>());
    std::string error;
    if (!lines.back()->Ok() || !machine.Plug(*lines.back(), adapter, &error)) skipped = error.empty() ? "no pty" : error;
    return *lines.back();
  }

  // Opens the adapter on this node, then pulls it as the polling would see it.
  void OpenAndPull(test::PtyPeer& line, const std::string& node) {
    comm.m_strPort = machine.Path(node);
    ASSERT_TRUE(comm.OpenPort());
    line.HangUp();
    comm.DropLostPort();
    machine.Unplug(node);
    ASSERT_TRUE(comm.IsLost());
  }

  // Whether the byte the reopened port writes reaches this line.
  bool Reaches(test::PtyPeer& line) {
    if (!comm.m_hComm) return false;
    const Bytes speed = {42};
    platform::WriteFile(comm.m_hComm, speed);
    return line.Receive(100) == speed;
  }

  test::TempCwd dir;
  FakeMachine machine{dir.Path()};
  CSerialComm comm;
  std::vector<std::unique_ptr<test::PtyPeer>> lines;
  std::string skipped;
};

#define PLUG(var, ...)                             \
  test::PtyPeer& var = Plug(Adapter{__VA_ARGS__}); \
  if (!skipped.empty()) GTEST_SKIP() << skipped

// An adapter with a serial number is known by its by-id link, wherever it is
// plugged in; another adapter that takes its number meanwhile is left alone.
TEST_F(ReopenTest, AnAdapterWithASerialNumberIsFollowedByItsByIdLink) {
  const Adapter first{"ttyUSB3", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                      "pci-0000:00:14.0-usb-0:2:1.0-port0", "1-2", "0403:6001", "A50285BI"};
  PLUG(original, first);
  OpenAndPull(original, "ttyUSB3");
  EXPECT_EQ(comm.Identity().kind, PortIdentity::Kind::ById);

  // Another FTDI adapter in the same socket gets the number.
  PLUG(other, "ttyUSB3", "usb-FTDI_FT232R_USB_UART_B7-if00-port0", "pci-0000:00:14.0-usb-0:2:1.0-port0", "1-2",
       "0403:6001", "B7");
  EXPECT_FALSE(comm.ReopenLostPort());
  EXPECT_FALSE(comm.m_hComm.IsOpen());
  EXPECT_TRUE(comm.IsLost());

  // The adapter comes back in another socket, under another number.
  PLUG(back, "ttyUSB4", first.byId, "pci-0000:00:14.0-usb-0:3:1.0-port0", "1-3", "0403:6001", "A50285BI");
  ASSERT_TRUE(comm.ReopenLostPort());
  EXPECT_TRUE(Reaches(back));
  EXPECT_TRUE(other.Receive(50).empty()) << "the other adapter got bytes";
}

// Identical adapters without a serial number share one by-id link, which
// leads to whichever udev saw last: they are told apart by the socket.
TEST_F(ReopenTest, IdenticalAdaptersWithoutSerialNumbersAreToldApartBySocket) {
  const std::string sharedById = "usb-1a86_USB_Serial-if00-port0";
  PLUG(neighbour, "ttyUSB4", sharedById, "pci-0000:00:14.0-usb-0:3:1.0-port0", "1-3");
  PLUG(original, "ttyUSB3", sharedById, "pci-0000:00:14.0-usb-0:2:1.0-port0", "1-2");
  OpenAndPull(original, "ttyUSB3");
  EXPECT_EQ(comm.Identity().kind, PortIdentity::Kind::ByPath);

  // The shared link now leads to the neighbour, and a third one takes the number.
  machine.PointLink("by-id", sharedById, "ttyUSB4");
  PLUG(third, "ttyUSB3", sharedById, "pci-0000:00:14.0-usb-0:4:1.0-port0", "1-4");
  machine.PointLink("by-id", sharedById, "ttyUSB3");
  EXPECT_FALSE(comm.ReopenLostPort());
  machine.PointLink("by-id", sharedById, "ttyUSB4");
  EXPECT_FALSE(comm.ReopenLostPort());
  EXPECT_FALSE(comm.m_hComm.IsOpen());

  // Back in its socket, under a number of its own.
  PLUG(back, "ttyUSB5", sharedById, "pci-0000:00:14.0-usb-0:2:1.0-port0", "1-2");
  ASSERT_TRUE(comm.ReopenLostPort());
  EXPECT_TRUE(Reaches(back));
  EXPECT_TRUE(neighbour.Receive(50).empty());
  EXPECT_TRUE(third.Receive(50).empty());
}

// Without udev's links the adapter is known by its USB place in sysfs and
// its model: only that comes back under the old number.
TEST_F(ReopenTest, WithoutLinksTheUsbPlaceAndModelDecide) {
  struct Case {
    const char* what;
    Adapter next;  // what takes ttyUSB3 after the adapter was pulled
    bool reopened;
  };
  const Case cases[] = {
      {"an identical adapter in another socket", {"ttyUSB3", "", "", "1-4"}, false},
      {"another model in the same socket", {"ttyUSB3", "", "", "1-2", "10c4:ea60"}, false},
      {"the adapter, back in its socket", {"ttyUSB3", "", "", "1-2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLUG(original, "ttyUSB3", "", "", "1-2");
    OpenAndPull(original, "ttyUSB3");
    EXPECT_EQ(comm.Identity().kind, PortIdentity::Kind::UsbPath);
    PLUG(next, c.next);
    EXPECT_EQ(comm.ReopenLostPort(), c.reopened);
    EXPECT_EQ(Reaches(next), c.reopened);
    platform::CloseHandle(comm.m_hComm);
    comm.ForgetLostPort();
    machine.Unplug("ttyUSB3");
  }
}

}  // namespace
}  // namespace brindel
