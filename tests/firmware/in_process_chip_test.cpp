// The chip inside the program (chipsim/in_process_chip.h), as brindel.exe
// --simulate uses it on Windows: the firmware answers the window's polls
// through the in-process line at the line's pace, its LEDs agree with the
// codes, one open at a time, a firmware that hangs or stops is seen, and the
// chip's thread always ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "firmware_file.h"
#include "in_process_chip.h"
#include "intel_hex.h"
#include "led_pins.h"
#include "serial_comm.h"

namespace brindel::chipsim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kSpeed = 25;  // 1196 ms phases: many polls see each

std::vector<std::uint8_t> FirmwareBytes(const std::string& path) {
  const programmer::FileCheck check = programmer::LoadFirmwareFile(path);
  EXPECT_TRUE(check.image) << path << ": " << check.reason;
  return check.image ? check.image->bytes : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> HexBytes(const std::string& text) {
  const programmer::FileCheck check = programmer::CheckFirmwareText(text);
  EXPECT_TRUE(check.image) << check.reason;
  return check.image ? check.image->bytes : std::vector<std::uint8_t>{};
}

platform::CommHandle OpenAt57600(const InProcessChip& chip) {
  platform::CommHandle line = chip.Line()(nullptr);
  platform::LineSettings settings;
  settings.BaudRate = 57600;
  EXPECT_TRUE(platform::SetCommState(line, settings));
  return line;
}

// The LEDs each code of the plan shows (firmware/README.md).
const std::map<char, std::uint8_t> kLedsOfCode = {
    {'A', 0},
    {'E', (1u << LED_GREEN_BIT) | (1u << LED_DONT_WALK_BIT)},
    {'H', (1u << LED_AMBER_BIT) | (1u << LED_DONT_WALK_BIT)},
    {'K', (1u << LED_RED_BIT) | (1u << LED_DONT_WALK_BIT)},
    {'L', (1u << LED_RED_BIT) | (1u << LED_WALK_BIT)},
};

struct Exchange {
  int ticks = 0;
  std::string codes;        // every code read, in order
  int ledsDisagreed = 0;    // codes whose LEDs the chip did not show as it was read
};

// Polls as the window does: a tick every 100 ms reads (the line waits 20 ms
// for a byte), and each code read is answered by the speed byte.
Exchange Poll(const InProcessChip& chip, platform::CommHandle& line, std::chrono::milliseconds howLong) {
  Exchange exchange;
  const std::uint8_t speed[] = {kSpeed};
  platform::WriteFile(line, speed);
  const auto end = Clock::now() + howLong;
  for (auto tick = Clock::now(); tick < end; tick += 100ms) {
    std::this_thread::sleep_until(tick);
    ++exchange.ticks;
    std::uint8_t code = 0;
    const platform::ReadResult read = platform::ReadFile(line, {&code, 1});
    EXPECT_FALSE(read.hungUp || read.failed);
    if (read.count != 1) continue;
    exchange.codes += static_cast<char>(code);
    const auto shown = kLedsOfCode.find(static_cast<char>(code));
    if (shown == kLedsOfCode.end() || shown->second != chip.Leds()) ++exchange.ledsDisagreed;
    platform::WriteFile(line, speed);
  }
  return exchange;
}

TEST(InProcessChip, TheFirmwareAnswersEveryPollAndItsLedsAgreeWithTheCodes) {
  std::string error;
  const auto chip = InProcessChip::Load(FirmwareBytes(BRINDEL_FIRMWARE_HEX_FILE), &error);
  ASSERT_TRUE(chip) << error;
  EXPECT_EQ(chip->BytesSent(), 0u) << "the chip ran before its line was opened";
  platform::CommHandle line = OpenAt57600(*chip);
  const Exchange exchange = Poll(*chip, line, 6s);
  // One code in flight: every poll but the first few (the power-up 'A' and
  // the dark phase's start) finds its answer by the next tick. A byte lost
  // either way stalls the exchange until the firmware's one-second repeat.
  EXPECT_GE(static_cast<int>(exchange.codes.size()), exchange.ticks - 3) << "codes read: " << exchange.codes;
  for (const char phase : {'E', 'H', 'K', 'L'}) {
    EXPECT_NE(exchange.codes.find(phase), std::string::npos) << "no " << phase << " in " << exchange.codes;
  }
  // A code held for the next poll may be read just after its phase ended:
  // at most once a phase.
  int phaseChanges = 0;
  for (std::size_t i = 1; i < exchange.codes.size(); ++i) phaseChanges += exchange.codes[i] != exchange.codes[i - 1];
  EXPECT_LE(exchange.ledsDisagreed, phaseChanges) << exchange.codes;
  EXPECT_EQ(chip->BytesSent(), exchange.codes.size());
  EXPECT_FALSE(chip->Ended());
}

TEST(InProcessChip, OneOpenAtATimeAndTheChipRunsOnThroughStopAndRun) {
  std::string error;
  const auto chip = InProcessChip::Load(FirmwareBytes(BRINDEL_FIRMWARE_HEX_FILE), &error);
  ASSERT_TRUE(chip) << error;
  {
    platform::CommHandle line = OpenAt57600(*chip);
    ASSERT_TRUE(line);
    platform::OpenFailure failure;
    EXPECT_FALSE(chip->Line()(&failure)) << "a second open while the first holds the line";
    EXPECT_EQ(failure.cause, platform::OpenError::InUse);
    EXPECT_FALSE(Poll(*chip, line, 2s).codes.empty());
  }
  // STOP, and RUN a second later: the same chip answers, mid-plan.
  std::this_thread::sleep_for(1s);
  platform::CommHandle again = OpenAt57600(*chip);
  ASSERT_TRUE(again);
  const Exchange exchange = Poll(*chip, again, 3s);
  EXPECT_GE(static_cast<int>(exchange.codes.size()), exchange.ticks - 3) << exchange.codes;
}

// A firmware that loops for ever sending nothing, and one that stops (cli;
// sleep, which the core ends as a chip that can never wake): the first is
// silent and still running, the second says so; each chip ends with its owner.
TEST(InProcessChip, AFirmwareThatHangsIsSilentAndOneThatStopsSaysSo) {
  struct Case {
    const char* name;
    const char* hex;
    bool ends;
  };
  const Case cases[] = {
      {"rjmp .-2", ":02000000FFCF30\n:00000001FF\n", false},
      {"cli; sleep", ":04000000F894889553\n:00000001FF\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto chip = InProcessChip::Load(HexBytes(c.hex), &error);
    ASSERT_TRUE(chip) << error;
    const auto loaded = chip->LastSent();
    platform::CommHandle line = OpenAt57600(*chip);
    const Exchange exchange = Poll(*chip, line, 1500ms);
    EXPECT_EQ(exchange.codes, "");
    EXPECT_EQ(chip->LastSent(), loaded);
    EXPECT_EQ(chip->Ended().value_or(""), c.ends ? "the firmware stopped" : "");
  }
}

TEST(InProcessChip, AnImageLargerThanTheFlashIsRefused) {
  std::string error;
  EXPECT_FALSE(InProcessChip::Load(std::vector<std::uint8_t>(programmer::kFlashBytes + 1, 0), &error));
  EXPECT_NE(error.find("32 KiB"), std::string::npos) << error;
}

}  // namespace
}  // namespace brindel::chipsim
