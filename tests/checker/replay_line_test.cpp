// brindel --replay's line: each read takes the row due by then on the
// recording's clock, a faster replay passes rows over, a row with no byte
// reads as nothing, and after the last row the line is silent.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <sstream>

#include "replay_line.h"

namespace brindel::checker {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct HandClock {
  steady_clock::time_point now{};
  ReplayLine::Clock Clock() {
    return [this] { return now; };
  }
};

std::vector<RecordedPoll> Recording(const std::string& csv) {
  std::istringstream in(csv);
  auto read = ReadRecording(in);
  EXPECT_FALSE(read.error);
  return read.polls;
}

// What reads at the given times (ms after the open) bring: the letter, '.'
// for nothing.
std::string ReadsAt(ReplayLine& line, HandClock& clock, std::initializer_list<int> timesMs) {
  std::string got;
  const auto opened = clock.now;
  for (int t : timesMs) {
    clock.now = opened + milliseconds(t);
    std::array<std::uint8_t, 1> byte{};
    const auto read = line.Read(byte);
    got += read.count == 1 ? static_cast<char>(byte[0]) : '.';
  }
  return got;
}

TEST(ReplayLine, EachTickTakesTheRowDueAtItsSpeed) {
  // E E (none) H I K at 100 ms steps, as the window records a tick each.
  const auto polls = Recording("elapsed_ms,byte\n100,45\n200,45\n300,\n400,48\n500,49\n600,4b\n");
  const std::initializer_list<int> ticks = {100, 200, 300, 400, 500, 600, 700, 800};
  struct Case {
    double speed;
    std::string expected;
  };
  const Case cases[] = {
      {1.0, "EE.HIK.."},  // a tick a row, then silence
      {2.0, "EHK....."},  // every second row
      {0.5, "E.E...H."},  // a row every second tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    HandClock clock;
    ReplayLine line(std::make_shared<const std::vector<RecordedPoll>>(polls), c.speed, clock.Clock());
    EXPECT_EQ(ReadsAt(line, clock, ticks), c.expected);
  }
}

TEST(ReplayLine, ATickALittleEarlyStillTakesItsRowAndEachOpenStartsAgain) {
  HandClock clock;
  LineSource source =
      ReplayLineSource(Recording("elapsed_ms,byte\n100,45\n200,48\n300,4b\n"), 1.0, clock.Clock());
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    platform::CommHandle handle = source(nullptr);
    ASSERT_TRUE(handle);
    std::string got;
    const auto opened = clock.now;
    for (int t : {95, 196, 302, 410}) {
      clock.now = opened + milliseconds(t);
      std::array<std::uint8_t, 1> byte{};
      const auto read = platform::ReadFile(handle, byte);
      got += read.count == 1 ? static_cast<char>(byte[0]) : '.';
    }
    EXPECT_EQ(got, "EHK.");
    // The window's speed byte is taken and changes nothing.
    const std::array<std::uint8_t, 1> speed{50};
    platform::WriteFile(handle, speed);
  }
}

}  // namespace
}  // namespace brindel::checker
