// Programming time on the simulated Uno: brindel --program-board against
// avrdude doing the same write and read-back, through each of Arduino's
// bootloaders, straight and behind an FTDI adapter's 16 ms latency timer,
// turn about in the same run. A fresh blank chip for every run; both tools
// run with the modem-line shim, so their DTR pulses reset it as on a board.
// Usage: program_board_bench [runs]   (a Markdown table on standard output)
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "bootloaders.h"

namespace brindel::bench {
namespace {

using test::Bootloader;

struct Tool {
  const char* name;
  std::vector<double> seconds;
  int failures = 0;
};

// A folder of its own for one chip's modem-line socket, gone with it.
class ModemLinesDir {
 public:
  ModemLinesDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brindel-bench-lines.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ModemLinesDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ModemLinesDir(const ModemLinesDir&) = delete;
  ModemLinesDir& operator=(const ModemLinesDir&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Seconds from start to end of one programming of a blank simulated Uno; a
// negative figure when it failed.
double TimeOne(const Bootloader& boot, int latencyMs, bool avrdude) {
  const ModemLinesDir lines;
  if (lines.Path().empty()) return -1;
  Child chip;
  if (!chip.Start({BOARD_SIM, "--bootloader", boot.hex, "--latency", std::to_string(latencyMs), "--modem-lines",
                   lines.Path()}))
    return -1;
  const std::string line = chip.ReadLine(10000);
  if (line.empty()) return -1;
  std::vector<std::string> argv;
  if (avrdude) {
    argv = {AVRDUDE, "-qq", "-p", "atmega328p", "-c", "arduino", "-P", line, "-b", std::to_string(boot.baud),
            "-D", "-U", std::string("flash:w:") + FIRMWARE_HEX + ":i"};
  } else {
    argv = {BRINDEL_PROGRAM, "--program-board", line};
  }
  Child tool;
  const std::int64_t start = MonotonicNs();
  if (!tool.Start(argv, {std::string("LD_PRELOAD=") + MODEM_SHIM, "BRINDEL_MODEM_LINES=" + lines.Path()})) return -1;
  tool.ReadAll();
  const int status = tool.Wait();
  const double seconds = static_cast<double>(MonotonicNs() - start) / 1e9;
  return status == 0 ? seconds : -1;
}

}  // namespace
}  // namespace brindel::bench

int main(int argc, char** argv) {
  using namespace brindel::bench;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  Table table({"bootloader", "program", "median (s)", "fastest (s)", "slowest (s)", "failed runs"});
  std::vector<std::pair<brindel::test::Bootloader, int>> lines;  // a bootloader, the adapter's latency
  for (const brindel::test::Bootloader& boot : brindel::test::kBootloaders) {
    for (const int latencyMs : {0, 16}) lines.emplace_back(boot, latencyMs);
  }
  for (const auto& [boot, latencyMs] : lines) {
    const std::string title = std::string(boot.title) + " (" + std::to_string(boot.baud) + " baud" +
                              (latencyMs > 0 ? ", adapter latency " + std::to_string(latencyMs) + " ms" : "") + ")";
    Tool tools[] = {{"brindel --program-board", {}}, {"avrdude -D -U flash:w (writes and verifies)", {}}};
    for (int run = 0; run < runs; ++run) {
      for (int which = 0; which < 2; ++which) {
        const double seconds = TimeOne(boot, latencyMs, which == 1);
        std::fprintf(stderr, "%s, %s, run %d: %.3f s\n", title.c_str(), tools[which].name, run + 1, seconds);
        if (seconds < 0)
          ++tools[which].failures;
        else
          tools[which].seconds.push_back(seconds);
      }
    }
    for (const Tool& tool : tools) {
      if (tool.seconds.empty()) {
        table.Row({title, tool.name, "-", "-", "-", std::to_string(tool.failures)});
        continue;
      }
      table.Row({title, tool.name, Fixed(Quantile(tool.seconds, 0.5), 2), Fixed(Quantile(tool.seconds, 0.0), 2),
                 Fixed(Quantile(tool.seconds, 1.0), 2), std::to_string(tool.failures)});
    }
  }
  std::fputs(table.Text().c_str(), stdout);
  return 0;
}
