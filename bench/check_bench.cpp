// brindel --check on a 24-hour recording (864,000 polls as the window writes
// them, our board's cycle at speed 50), read and checked in memory; and one
// poll through what the timeline window keeps, with 15 minutes kept.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "check_command.h"
#include "lesson_session.h"
#include "recording_csv.h"

namespace {

using namespace brindel;

constexpr int kPollsPerDay = 24 * 60 * 60 * 10;
// Our board's cycle at speed 50: 2.1 s phases, about 21 polls each.
constexpr char kCycle[] = {'E', 'H', 'K', 'L', 'K'};

std::uint8_t CodeAt(int poll) { return static_cast<std::uint8_t>(kCycle[(poll / 21) % 5]); }

const std::string& DayOfPolls() {
  static const std::string text = [] {
    std::string out = std::string(checker::kRecordingHeader) + "\n";
    out.reserve(static_cast<std::size_t>(kPollsPerDay) * 72);
    for (int i = 0; i < kPollsPerDay; ++i) {
      const std::uint8_t code = CodeAt(i);
      out += checker::RecordingLine({static_cast<checker::Millis>(i + 1) * 100, 1798939500000 + i * 100LL, code,
                                     *DecodeState(static_cast<signed char>(code)), "Target responding!", 50});
    }
    return out;
  }();
  return text;
}

void BM_CheckADay(benchmark::State& state) {
  const std::string& text = DayOfPolls();
  for (auto _ : state) {
    std::istringstream in(text);
    const auto outcome = checker::CheckRecording(in, "day.csv", *checker::ProfileByName("order"), 1.0);
    if (outcome.status != checker::kCheckPassed) state.SkipWithError(outcome.output.c_str());
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["rows"] = kPollsPerDay;
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_CheckADay)->Unit(benchmark::kMillisecond);

void BM_PollWithTimeline(benchmark::State& state) {
  timeline::Millis now = 0;
  timeline::LessonSession session({[&now] { return now; }, [&now] { return 1798939500000 + now; }});
  session.Ran("Target Connected");
  int poll = 0;
  // 15 minutes kept before the measured polls.
  for (; poll < 15 * 60 * 10; ++poll) {
    now += 100;
    session.Polled(CodeAt(poll), 50, "Target responding!");
  }
  for (auto _ : state) {
    now += 100;
    session.Polled(CodeAt(poll++), 50, "Target responding!");
  }
}
BENCHMARK(BM_PollWithTimeline);

}  // namespace

BENCHMARK_MAIN();
