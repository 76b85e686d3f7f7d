// The example controllers a student starts from (firmware/examples) on the
// simulated chip, polled as Brindel polls them: a speed byte every 100 ms,
// each answered with one code. The code stream each sends is recorded with
// the chip's times (and written out as a recording, elapsed_ms and byte);
// the good one runs its plan in order and in time, and the faulty one shows
// each of its planted faults in its stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chip_rig.h"
#include "signal_checker.h"

namespace brindel::test {
namespace {

using Clock = std::chrono::steady_clock;

// A beat of the examples' plans at speed 20 (signal_plan.c: 300 ms at 1, 4 s
// at 100): long enough that a quarter beat spans more than two polls.
constexpr int kSpeed = 20;
constexpr int kBeatMs = 300 + (kSpeed - 1) * 3700 / 99;  // 1010

struct TimedCode {
  std::uint64_t ms;  // on the chip's clock, from its first code
  char code;
};

// A code held: from the first time it was sent until another came.
struct Held {
  char code;
  std::uint64_t fromMs;
  std::uint64_t forMs;
};

// Polls the chip for `ms` as Brindel does and returns what it sent.
std::vector<TimedCode> PollAndRecord(ChipRig& rig, int ms) {
  if (!rig.OpenLine()) return {};
  EXPECT_EQ(rig.Receive(2000, 1), Bytes{'A'}) << "the power-up code";
  const auto start = Clock::now();
  auto next = start;
  while (Clock::now() - start < std::chrono::milliseconds(ms)) {
    rig.Send({static_cast<std::uint8_t>(kSpeed)});
    rig.Receive(60, 1);
    next += std::chrono::milliseconds(100);
    std::this_thread::sleep_until(next);
  }
  std::vector<TimedCode> stream;
  std::uint64_t firstMicros = 0;
  for (const ChipEvent& event : rig.Log()) {
    if (event.kind != ChipEvent::Kind::Sent) continue;
    if (stream.empty()) firstMicros = event.micros;
    stream.push_back({(event.micros - firstMicros) / 1000, static_cast<char>(event.byte)});
  }
  return stream;
}

// Runs of one code; the last, still going, is left out.
std::vector<Held> HeldCodes(const std::vector<TimedCode>& stream) {
  std::vector<Held> held;
  for (const TimedCode& sent : stream) {
    if (!held.empty() && held.back().code == sent.code) continue;
    if (!held.empty()) held.back().forMs = sent.ms - held.back().fromMs;
    held.push_back({sent.code, sent.ms, 0});
  }
  if (!held.empty()) held.pop_back();
  return held;
}

std::string Codes(const std::vector<Held>& held) {
  std::string codes;
  for (const Held& h : held) codes += h.code;
  return codes;
}

// The recording as the lesson's checker reads one: elapsed_ms and byte (two
// hex digits), one row per code.
void WriteRecording(const std::string& path, const std::vector<TimedCode>& stream) {
  std::ofstream out(path);
  out << "elapsed_ms,byte\n";
  for (const TimedCode& sent : stream) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(sent.code);
    out << sent.ms << ',' << kDigits[byte >> 4] << kDigits[byte & 0xF] << '\n';
  }
}

// The lesson's checker on a stream, each code a poll at its time, and the
// rules it found broken.
std::vector<checker::RuleId> CheckedRules(const std::vector<TimedCode>& stream, std::string_view profileName,
                                          double timeScale, checker::Severity severity) {
  checker::SignalChecker check({checker::ProfileByName(profileName)->thresholds, timeScale});
  for (const TimedCode& sent : stream)
    check.Poll(static_cast<checker::Millis>(sent.ms) + 100, static_cast<std::uint8_t>(sent.code));
  check.Finish();
  std::vector<checker::RuleId> rules;
  for (const checker::Finding& finding : check.Take())
    if (finding.severity == severity) rules.push_back(finding.rule);
  return rules;
}

bool Has(const std::vector<checker::RuleId>& rules, checker::RuleId rule) {
  return std::find(rules.begin(), rules.end(), rule) != rules.end();
}

// The examples' beat at the Slow end (speed 100), 4 s: the cycle they model,
// which kSpeed runs this many times faster.
constexpr double kTimeScale = 4000.0 / kBeatMs;

// A code held for about this long: polls 100 ms apart see its start and end
// a poll late at most.
::testing::AssertionResult HeldFor(const Held& held, int ms) {
  const long off = static_cast<long>(held.forMs) - ms;
  if (off >= -120 && off <= 120) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << held.code << "' held " << held.forMs << " ms, not " << ms;
}

TEST(ExampleControllers, TheGoodOneRunsItsPlanInOrderAndInTime) {
  ChipRig rig({}, BRINDEL_EXAMPLE_DIR "/traffic_light.hex");
  ASSERT_FALSE(rig.SlavePath().empty());
  // Green 2 beats, amber 1, red 1, walk 2, red 1, and green again.
  const std::vector<TimedCode> stream = PollAndRecord(rig, 7 * kBeatMs + 1500);
  WriteRecording("traffic_light.codes.csv", stream);
  const std::vector<Held> held = HeldCodes(stream);
  ASSERT_GE(held.size(), 6u) << Codes(held);
  EXPECT_EQ(Codes(held).substr(0, 6), "AEHKLK");
  EXPECT_TRUE(HeldFor(held[1], 2 * kBeatMs));
  EXPECT_TRUE(HeldFor(held[2], kBeatMs));
  EXPECT_TRUE(HeldFor(held[3], kBeatMs));
  EXPECT_TRUE(HeldFor(held[4], 2 * kBeatMs));
  EXPECT_TRUE(HeldFor(held[5], kBeatMs));
  EXPECT_TRUE(LedsMatchEveryCode(rig.Log()));

  // The lesson's checker, order and conflicts: nothing wrong.
  EXPECT_TRUE(CheckedRules(stream, "order", 1.0, checker::Severity::Fault).empty());
  // On the time scale that finds the faulty one's walk short, its two beats are long enough.
  EXPECT_FALSE(Has(CheckedRules(stream, "uk", kTimeScale, checker::Severity::Warning), checker::RuleId::ShortWalk));
}

TEST(ExampleControllers, TheFaultyOneShowsEachPlantedFaultInItsStream) {
  ChipRig rig({}, BRINDEL_EXAMPLE_DIR "/faulty_traffic_light.hex");
  ASSERT_FALSE(rig.SlavePath().empty());
  const std::vector<TimedCode> stream = PollAndRecord(rig, 5 * kBeatMs + 2000);
  WriteRecording("faulty_traffic_light.codes.csv", stream);
  const std::vector<Held> held = HeldCodes(stream);
  ASSERT_GE(held.size(), 6u) << Codes(held);
  EXPECT_EQ(Codes(held).substr(0, 6), "AEKLKF");
  // 1. Green straight to red: no amber between.
  EXPECT_EQ(held[1].code, 'E');
  EXPECT_EQ(held[2].code, 'K');
  // 2. A walk of a quarter beat, where the good plan gives two beats.
  EXPECT_TRUE(HeldFor(held[3], kBeatMs / 4));
  // 3. Vehicles green with walk for a whole beat: far past the 300 ms (three
  //    polls) at which a conflict monitor trips.
  EXPECT_TRUE(HeldFor(held[5], kBeatMs));
  EXPECT_TRUE(LedsMatchEveryCode(rig.Log())) << "the pins agree with the codes: the faults are in the plan";

  // The lesson's checker finds the conflict and green to red under order and
  // conflicts, which has no durations; the short walk under a timing profile
  // (the UK's 4 s walk; the beat is 4 s on that time scale, so a quarter
  // beat is 1 s of walk, and the good plan's two beats are 8 s).
  const auto order = CheckedRules(stream, "order", 1.0, checker::Severity::Fault);
  EXPECT_TRUE(Has(order, checker::RuleId::Conflict));
  EXPECT_TRUE(Has(order, checker::RuleId::GreenToRed));
  EXPECT_FALSE(Has(order, checker::RuleId::ShortWalk)) << "no durations in the default profile";
  EXPECT_TRUE(Has(CheckedRules(stream, "uk", kTimeScale, checker::Severity::Warning), checker::RuleId::ShortWalk))
      << "a short walk is a warning (rule T4)";
}

}  // namespace
}  // namespace brindel::test
