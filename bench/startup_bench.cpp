// Start-up: from process start to the main window shown and first painted,
// and peak resident memory, for brindel and for a bare Qt dialog of the same
// size (the toolkit's floor), alternating in one run, offscreen and then on an
// X server of its own (Xvfb).
// Usage: startup_bench [runs]   (default 20 of each)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace brindel::bench;

namespace {

struct Sample {
  double ms = 0;
  double peakKb = 0;
};

bool RunOnce(const std::vector<std::string>& command, const std::vector<std::string>& env, Sample& sample,
             std::string& size) {
  const std::string& program = command.front();
  Child child;
  const std::int64_t start = MonotonicNs();
  if (!child.Start(command, env)) return false;
  const std::string line = child.ReadLine(30000);
  std::size_t peakKb = 0;
  const int status = child.Wait(&peakKb);
  long long painted = 0;
  long long firstPaint = 0;
  std::size_t probePeak = 0;
  char dims[32] = {};
  if (status != 0 ||
      std::sscanf(line.c_str(), "painted_ns=%lld first_paint_ns=%lld peak_kb=%zu size=%31s", &painted, &firstPaint,
                  &probePeak, dims) != 4) {
    std::fprintf(stderr, "%s: unexpected end (status %d): %s\n", program.c_str(), status, line.c_str());
    return false;
  }
  sample.ms = static_cast<double>(painted - start) / 1e6;
  sample.peakKb = static_cast<double>(peakKb);
  size = dims;
  return true;
}

// Each program once as warm-up, then `runs` times in turn; a table with the
// ratios to the bare dialog. False when a program failed.
bool Measure(int runs, const std::vector<std::string>& env, const char* where) {
  const std::string dir = BENCH_DIR;
  struct Program {
    const char* name;
    std::vector<std::string> command;
    std::vector<double> ms;
    std::vector<double> kb;
    std::string size;
  };
  std::vector<Program> programs = {{"brindel (main window)", {dir + "/startup_brindel"}, {}, {}, {}},
                                   {"bare Qt dialog (floor)", {dir + "/startup_bare"}, {}, {}, {}},
                                   {"bare Qt dialog + label and button", {dir + "/startup_bare", "--text"}, {}, {}, {}}};
  // One warm-up each, so both find the libraries in the page cache.
  for (auto& p : programs) {
    Sample s;
    if (!RunOnce(p.command, env, s, p.size)) return false;
  }
  for (int i = 0; i < runs; ++i) {
    for (auto& p : programs) {
      Sample s;
      if (!RunOnce(p.command, env, s, p.size)) return false;
      p.ms.push_back(s.ms);
      p.kb.push_back(s.peakKb);
    }
  }
  Table table({"program", "window", "start to first paint, median", "p90", "min", "peak resident, median"});
  for (const auto& p : programs) {
    table.Row({p.name, p.size, Fixed(Quantile(p.ms, 0.5), 1) + " ms", Fixed(Quantile(p.ms, 0.9), 1) + " ms",
               Fixed(Quantile(p.ms, 0.0), 1) + " ms", Fixed(Quantile(p.kb, 0.5) / 1024.0, 1) + " MiB"});
  }
  const double timeRatio = Quantile(programs[0].ms, 0.5) / Quantile(programs[1].ms, 0.5);
  const double memoryRatio = Quantile(programs[0].kb, 0.5) / Quantile(programs[1].kb, 0.5);
  table.Row({"ratio brindel / floor", "", Fixed(timeRatio, 2), "", "", Fixed(memoryRatio, 2)});
  table.Row({"ratio brindel / dialog with text", "", Fixed(Quantile(programs[0].ms, 0.5) / Quantile(programs[2].ms, 0.5), 2),
             "", "", Fixed(Quantile(programs[0].kb, 0.5) / Quantile(programs[2].kb, 0.5), 2)});
  std::printf("%d runs of each, alternating, %s\n\n%s", runs, where, table.Text().c_str());
  std::printf("\ngoal: within 1.3x of the (bare) floor: time %s, memory %s\n\n", timeRatio <= 1.3 ? "met" : "NOT met",
              memoryRatio <= 1.3 ? "met" : "NOT met");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (!Measure(runs, {"QT_QPA_PLATFORM=offscreen"}, "QT_QPA_PLATFORM=offscreen")) return 1;
  // A real X server: the window is mapped and exposed, its icon and title go
  // to the server, as on a desktop.
  VirtualDisplay display;
  if (!display.Ok()) {
    std::printf("(no Xvfb: the X server runs are left out)\n");
    return 0;
  }
  return Measure(runs, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name()}, "on an X server of its own (Xvfb)") ? 0 : 1;
}
