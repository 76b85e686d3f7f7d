// One listing of the serial ports, as the window makes each time its port list
// drops down: 20 USB adapters under a device folder of their own, each with
// the sysfs folders the kernel gives it (adapter, interface, port, hub above),
// and this machine's real /proc for the check against session terminals. The
// processes /proc shows are given beside the figure, since that check reads
// each of them. Device nodes are made with mknod (needs root); without it the
// benchmark says so and stops.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "port_list.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPorts = 20;
constexpr unsigned kUsbSerialMajor = 188;  // ttyUSB

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << '\n';
}

int VisibleProcesses() {
  int count = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front())) != 0) ++count;
  }
  return count;
}

// A device folder with kPorts adapters and the sysfs tree behind them; gone
// with the object.
class Machine {
 public:
  Machine() {
    std::string pattern = (fs::temp_directory_path() / "brindel-portlist-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    const fs::path dev = root_ / "dev";
    const fs::path sys = root_ / "sys";
    fs::create_directories(dev / "serial/by-id");
    fs::create_directories(sys / "dev/char");
    const fs::path hub = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-1";
    WriteText(hub / "idVendor", "1a40");
    WriteText(hub / "idProduct", "0201");
    WriteText(hub / "manufacturer", "Terminus Technology Inc.");
    WriteText(hub / "product", "USB 2.0 Hub [MTT]");
    for (int n = 0; n < kPorts; ++n) {
      const std::string name = "ttyUSB" + std::to_string(n);
      const unsigned minorNumber = static_cast<unsigned>(n);
      if (::mknod((dev / name).c_str(), S_IFCHR | 0600, makedev(kUsbSerialMajor, minorNumber)) != 0) {
        error_ = "mknod not allowed here";
        return;
      }
      // Half name themselves (FTDI), half have no strings (CH340).
      const fs::path adapter = hub / ("1-1." + std::to_string(n + 1));
      WriteText(adapter / "idVendor", n % 2 == 0 ? "0403" : "1a86");
      WriteText(adapter / "idProduct", n % 2 == 0 ? "6001" : "7523");
      if (n % 2 == 0) {
        WriteText(adapter / "manufacturer", "FTDI");
        WriteText(adapter / "product", "FT232R USB UART");
        fs::create_symlink("../../" + name, dev / "serial/by-id" / ("usb-FTDI_FT232R_USB_UART_A" + std::to_string(n) +
                                                                     "-if00-port0"));
      }
      const fs::path interface = adapter / ("1-1." + std::to_string(n + 1) + ":1.0");
      WriteText(interface / "bInterfaceNumber", "00");
      const fs::path tty = interface / name / "tty" / name;
      fs::create_directories(tty);
      fs::create_directory_symlink("../../../" + name, tty / "device");
      fs::create_directory_symlink(tty, sys / "dev/char" /
                                            (std::to_string(kUsbSerialMajor) + ":" + std::to_string(minorNumber)));
    }
    roots_ = {.devices = dev, .sysfs = sys, .settingsFile = root_ / "Kandrel.ini", .proc = "/proc"};
  }
  ~Machine() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] const brindel::platform::PortScanRoots& Roots() const { return roots_; }

 private:
  fs::path root_;
  std::string error_;
  brindel::platform::PortScanRoots roots_;
};

void BM_ListTwentyPorts(benchmark::State& state) {
  const Machine machine;
  if (!machine.Error().empty()) {
    state.SkipWithError(machine.Error().c_str());
    return;
  }
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto ports = brindel::platform::ListSerialPorts(machine.Roots());
    listed = ports.size();
    benchmark::DoNotOptimize(ports.data());
  }
  if (listed != kPorts) state.SkipWithError("not every port was listed");
  state.counters["ports"] = static_cast<double>(listed);
  state.counters["processes"] = VisibleProcesses();
}
BENCHMARK(BM_ListTwentyPorts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
