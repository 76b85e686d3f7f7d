// The tick handler in memory: UpdateIndicators, and one tick of the polling
// rules against a pseudo-terminal with a byte waiting, a silent one, a hung-up
// one and no port at all. Each figure is put beside a reference measured in
// the same run: the bare virtual calls for the indicator table, and the bare
// system calls of one exchange over the same kind of line for a tick.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "pseudo_terminal.h"
#include "resource_ids.h"
#include "state_codes.h"
#include "target_polling.h"

namespace {

using namespace brindel;

class MemoryHost : public PollingHost {
 public:
  void SetTimer(unsigned, int) override {}
  void KillTimer(unsigned) override {}
  int GetSliderPos() override { return 50; }
  void PushMembersToControls() override { ++pushes; }
  // Not inlined, so the floor below makes real calls as UpdateIndicators does.
  [[gnu::noinline]] void ShowIndicator(Indicator indicator, bool show) override {
    // A window looks the control up by its ID: what that costs at least.
    visible[static_cast<std::size_t>(kIndicators[IndexOf(indicator)].controlId) % visible.size()] = show;
  }
  std::array<bool, 64> visible{};
  long pushes = 0;
};

// The indicator table applied with nothing but the seven virtual calls: the
// floor under UpdateIndicators.
void BM_IndicatorFloor(benchmark::State& state) {
  MemoryHost host;
  // Through an opaque pointer, so the calls stay virtual as in UpdateIndicators.
  IndicatorHost* indicators = &host;
  benchmark::DoNotOptimize(indicators);
  std::size_t code = 0;
  for (auto _ : state) {
    const auto& row = kStateTable[code];
    for (std::size_t i = 0; i < row.size(); ++i) indicators->ShowIndicator(static_cast<Indicator>(i), row[i]);
    code = (code + 1) % kStateTable.size();
    benchmark::DoNotOptimize(host.visible);
  }
}
BENCHMARK(BM_IndicatorFloor);

void BM_UpdateIndicators(benchmark::State& state) {
  MemoryHost host;
  signed char code = 'A';
  for (auto _ : state) {
    UpdateIndicators(host, code);
    code = code == 'L' ? 'A' : static_cast<signed char>(code + 1);
    benchmark::DoNotOptimize(host.visible);
  }
}
BENCHMARK(BM_UpdateIndicators);

void BM_UpdateIndicatorsInvalid(benchmark::State& state) {
  MemoryHost host;
  constexpr std::array<signed char, 6> kInvalid = {'Z', 'a', '0', 0, 'M', static_cast<signed char>(0xC5)};
  std::size_t i = 0;
  for (auto _ : state) {
    UpdateIndicators(host, kInvalid[i]);
    i = (i + 1) % kInvalid.size();
    benchmark::DoNotOptimize(host.visible);
  }
}
BENCHMARK(BM_UpdateIndicatorsInvalid);

// A pseudo-terminal with the program's end opened by RUN, reached as "Com4"
// through a link, as a udev name would be: removing the link takes the device
// away for good (a pseudo-terminal's own number is soon given to another).
struct Line {
  platform::PseudoTerminal pair;
  MemoryHost host;
  std::filesystem::path dir;
  std::unique_ptr<TargetPolling> polling;

  Line() {
    std::string error;
    auto opened = platform::OpenPseudoTerminal(TargetLineSettings(), &error);
    if (!opened) throw std::runtime_error("no pseudo-terminal: " + error);
    pair = std::move(*opened);
    std::string pattern = (std::filesystem::temp_directory_path() / "brindel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    std::filesystem::create_symlink(pair.slavePath, dir / "board");
    std::ofstream(dir / "Kandrel.ini") << "[Ports]\nCom4=" << (dir / "board").string() << "\n";
    polling = std::make_unique<TargetPolling>(host, CSerialComm(dir / "Kandrel.ini"));
    polling->m_comm.m_strPort = "Com4";
    polling->OnRun();
    if (polling->m_strStatus != kStatusConnected) throw std::runtime_error("RUN failed: " + polling->m_strStatus);
    TakeAnswer();
  }
  ~Line() {
    polling.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  void HangUp() {
    std::filesystem::remove(dir / "board");
    platform::CloseHandle(pair.slave);
    platform::CloseHandle(pair.master);
  }
  void Send(std::uint8_t byte) const {
    if (::write(pair.master.Native(), &byte, 1) != 1) throw std::runtime_error("board write");
  }
  void TakeAnswer() const {
    pollfd entry{pair.master.Native(), POLLIN, 0};
    std::uint8_t byte = 0;
    if (::poll(&entry, 1, 1000) != 1 || ::read(pair.master.Native(), &byte, 1) != 1)
      throw std::runtime_error("no answer from the program");
  }
};

// One tick with a code waiting: the board writes a code, the tick reads it,
// shows it and answers, the board takes the answer.
void BM_TickWithCode(benchmark::State& state) {
  Line line;
  std::uint8_t code = 'A';
  for (auto _ : state) {
    line.Send(code);
    line.polling->OnTimer(kTickTimerId);
    line.TakeAnswer();
    code = code == 'L' ? 'A' : static_cast<std::uint8_t>(code + 1);
  }
  if (line.polling->m_nNoReplyTicks != 1) state.SkipWithError("the ticks did not take the codes");
}
BENCHMARK(BM_TickWithCode)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same exchange in bare system calls (poll, read, write) on a
// pseudo-terminal of the same settings: the floor under a tick with a code.
void BM_ExchangeFloor(benchmark::State& state) {
  std::string error;
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings(), &error);
  if (!pair) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int master = pair->master.Native();
  const int slave = pair->slave.Native();
  std::uint8_t code = 'A';
  for (auto _ : state) {
    if (::write(master, &code, 1) != 1) state.SkipWithError("write");
    pollfd in{slave, POLLIN, 0};
    std::uint8_t byte = 0;
    if (::poll(&in, 1, 20) == 1 && ::read(slave, &byte, 1) == 1) {
      const std::uint8_t speed = 50;
      if (::write(slave, &speed, 1) != 1) state.SkipWithError("answer");
    }
    pollfd back{master, POLLIN, 0};
    if (::poll(&back, 1, 1000) != 1 || ::read(master, &byte, 1) != 1) state.SkipWithError("no answer");
    code = code == 'L' ? 'A' : static_cast<std::uint8_t>(code + 1);
  }
}
BENCHMARK(BM_ExchangeFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A tick on a silent line: the read waits out its 20 ms (wall time), which
// costs no processor time.
void BM_TickSilent(benchmark::State& state) {
  Line line;
  for (auto _ : state) line.polling->OnTimer(kTickTimerId);
  if (line.polling->m_nNoReplyTicks != static_cast<int>(state.iterations())) state.SkipWithError("the line was not silent");
}
BENCHMARK(BM_TickSilent)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// The floor of a silent tick: one poll that times out after 20 ms.
void BM_SilentFloor(benchmark::State& state) {
  std::string error;
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings(), &error);
  if (!pair) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    pollfd in{pair->slave.Native(), POLLIN, 0};
    benchmark::DoNotOptimize(::poll(&in, 1, 20));
  }
}
BENCHMARK(BM_SilentFloor)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// Ticks after the board hung up: the port is dropped, and its path is tried
// again once a second (every tenth tick) and fails.
void BM_TickHungUp(benchmark::State& state) {
  Line line;
  line.HangUp();
  for (auto _ : state) line.polling->OnTimer(kTickTimerId);
  if (!line.polling->m_comm.IsLost()) state.SkipWithError("the hang-up was not seen");
}
BENCHMARK(BM_TickHungUp)->Unit(benchmark::kMicrosecond);

// The floor under a hung-up tick: one bare open of a path that is gone.
void BM_MissingOpenFloor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::open("/nonexistent/brindel-board", O_RDWR | O_NOCTTY | O_NONBLOCK));
}
BENCHMARK(BM_MissingOpenFloor);

// A tick with no port at all (RUN failed, or never pressed).
void BM_TickNoPort(benchmark::State& state) {
  MemoryHost host;
  TargetPolling polling(host, CSerialComm("/nonexistent/Kandrel.ini"));
  for (auto _ : state) polling.OnTimer(kTickTimerId);
  benchmark::DoNotOptimize(polling.m_nNoReplyTicks);
}
BENCHMARK(BM_TickNoPort);

// Collects the figures while the console shows them as usual.
class Collector : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double realNs;
    double cpuNs;
    std::int64_t iterations;
    bool failed;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // Options such as "/real_time" follow the name after a slash.
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      figures[name] = {run.GetAdjustedRealTime() * toNs, run.GetAdjustedCPUTime() * toNs,
                                       run.iterations, run.error_occurred};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Figure> figures;
};

std::string Time(double ns) {
  if (ns >= 1e6) return bench::Fixed(ns / 1e6, 2) + " ms";
  if (ns >= 1e3) return bench::Fixed(ns / 1e3, 2) + " us";
  return bench::Fixed(ns, 1) + " ns";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Google Benchmark's own table goes to standard error; standard output
  // carries only the summary beside the references.
  Collector collector;
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // Processor time is what a tick costs the machine; wall time adds the waits.
  struct Pair {
    const char* what;
    const char* measured;
    const char* reference;
  };
  const Pair pairs[] = {
      {"UpdateIndicators, valid codes", "BM_UpdateIndicators", "BM_IndicatorFloor"},
      {"UpdateIndicators, invalid bytes", "BM_UpdateIndicatorsInvalid", "BM_IndicatorFloor"},
      {"tick, code waiting (with the board's write and read)", "BM_TickWithCode", "BM_ExchangeFloor"},
      {"tick, silent line (20 ms read wait)", "BM_TickSilent", "BM_SilentFloor"},
      {"tick, board hung up (reopen tried every 10th)", "BM_TickHungUp", "BM_MissingOpenFloor"},
      {"tick, no port", "BM_TickNoPort", "BM_IndicatorFloor"},
  };
  bench::Table table({"case", "processor time", "wall time", "reference", "reference processor time", "ratio"});
  bool ok = true;
  for (const auto& pair : pairs) {
    const auto m = collector.figures.find(pair.measured);
    const auto r = collector.figures.find(pair.reference);
    if (m == collector.figures.end() || r == collector.figures.end()) continue;  // filtered out
    ok = ok && !m->second.failed && !r->second.failed;
    table.Row({pair.what, Time(m->second.cpuNs), Time(m->second.realNs), pair.reference + 3, Time(r->second.cpuNs),
               bench::Fixed(m->second.cpuNs / r->second.cpuNs, 2)});
  }
  std::printf("%s", table.Text().c_str());
  return ok ? 0 : 1;
}
