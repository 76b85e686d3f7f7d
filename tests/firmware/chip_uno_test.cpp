// The simulated chip as an Arduino Uno: a real bootloader in its boot
// section, a reset each time its line is opened. avrdude programs the blank
// chip through it as it would a board, and the firmware then runs; with the
// firmware already in place, every open of the line starts it anew.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "bootloaders.h"
#include "chip_rig.h"

namespace brindel::test {
namespace {

using Clock = std::chrono::steady_clock;

struct CommandResult {
  int status = -1;
  std::string output;
};

// The command with its standard error, to its end.
CommandResult RunCommand(const std::string& command) {
  CommandResult run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

CommandResult Avrdude(const ChipRig& rig, const Bootloader& boot, const std::string& operation) {
  const std::string command = std::string(BRINDEL_AVRDUDE) + " -p atmega328p -c arduino -P " + rig.SlavePath() +
                              " -b " + std::to_string(boot.baud) + " -D -U flash:" + operation + ":" +
                              BRINDEL_FIRMWARE_HEX + ":i";
  CommandResult run = RunCommand(command);
  // On a machine loaded to the full (the sanitized build beside other
  // builds) the simulated chip falls behind the clock, its answers to
  // avrdude's repeated sync requests come late, and avrdude loses step at
  // the start, as it does on a bad cable. Like a user, the test tries once
  // more, and says so; a chip that cannot be programmed fails twice.
  if (run.status != 0 && run.output.find("protocol expects") != std::string::npos) {
    std::fprintf(stderr, "avrdude lost step with the chip; trying once more. It said:\n%s", run.output.c_str());
    run = RunCommand(command);
  }
  return run;
}

bool WaitForLog(const ChipRig& rig, const std::function<bool(const std::vector<ChipEvent>&)>& condition, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < end) {
    if (condition(rig.Log())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The firmware's power-up code has gone out and reached the program's end
// of the line, whole: an open before that would catch it on the wire.
bool FirmwareSaidDark(const std::vector<ChipEvent>& log) {
  const auto since = SinceAppStarted(log);
  if (since.empty() || SentCodes(since).find('A') == std::string::npos) return false;
  for (const ChipEvent& event : since) {
    if (event.kind == ChipEvent::Kind::Host && event.byte == 'A' && !event.framingError) return true;
  }
  return false;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

int ExternalResets(const std::vector<ChipEvent>& log) {
  int count = 0;
  for (const ChipEvent& event : log) count += event.kind == ChipEvent::Kind::Reset && event.cause == "external";
  return count;
}

class UnoTest : public ::testing::TestWithParam<Bootloader> {};

TEST_P(UnoTest, AvrdudeProgramsTheBlankChipAndTheFirmwareRuns) {
  ChipRig rig({"--bootloader", GetParam().hex}, /*firmware=*/"");
  ASSERT_FALSE(rig.SlavePath().empty());

  const CommandResult write = Avrdude(rig, GetParam(), "w");
  EXPECT_EQ(write.status, 0) << write.output;
  EXPECT_NE(write.output.find("bytes of flash written"), std::string::npos) << write.output;
  // Read back after another reset, by a second avrdude.
  const CommandResult verify = Avrdude(rig, GetParam(), "v");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("bytes of flash verified"), std::string::npos) << verify.output;

  // Each avrdude opened the line once.
  const auto programmed = rig.Log();
  EXPECT_EQ(ExternalResets(programmed), 2) << "one for each avrdude";
  // Once avrdude has left, the bootloader hands over and the firmware says
  // its power-up code, with nobody on the line.
  ASSERT_TRUE(WaitForLog(rig, FirmwareSaidDark, 8000)) << SentCodes(rig.Log());

  // And it keeps the exchange: an open resets the board, the firmware says
  // 'A' again, and a poll is answered.
  ASSERT_TRUE(rig.OpenLine());
  rig.DropWaiting();  // what the firmware said before the open
  EXPECT_EQ(AsText(rig.Receive(5000, 1)), "A");
  rig.Send({1});
  EXPECT_EQ(AsText(rig.Receive(1000, 1)), "A");
  const auto log = rig.Log();
  EXPECT_EQ(ExternalResets(log), 3);
  EXPECT_TRUE(LedsMatchEveryCode(SinceAppStarted(log)));
}

// The firmware as either file avrdude or the build gives: each open of the
// line resets the chip with its reset cause saying so, the bootloader runs
// and hands over, and the firmware's power-up code starts the exchange.
TEST_P(UnoTest, EveryOpenStartsTheFirmwareAnewThroughTheBootloader) {
  for (const char* firmware : {BRINDEL_FIRMWARE_ELF, BRINDEL_FIRMWARE_HEX}) {
    SCOPED_TRACE(firmware);
    ChipRig rig({"--bootloader", GetParam().hex}, firmware);
    // Powered up before the line opens: its power-up code has gone out.
    ASSERT_TRUE(WaitForLog(rig, FirmwareSaidDark, 5000));
    for (int open = 1; open <= 2; ++open) {
      ASSERT_TRUE(rig.OpenLine());
      rig.DropWaiting();
      rig.Send({50});  // RUN's speed byte, sent at once: lost in the reset
      EXPECT_EQ(AsText(rig.Receive(5000, 1)), "A") << "open " << open;
      rig.Send({1});
      EXPECT_EQ(AsText(rig.Receive(1000, 1)), "A") << "open " << open;
      rig.CloseLine();
    }
    const auto log = rig.Log();
    int lostAfterReset = 0;
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
      const bool external = log[i].kind == ChipEvent::Kind::Reset && log[i].cause == "external";
      lostAfterReset += external && log[i + 1].kind == ChipEvent::Kind::Lost && log[i + 1].byte == 50;
    }
    EXPECT_EQ(ExternalResets(log), 2);
    EXPECT_EQ(lostAfterReset, 2) << "the speed byte came while the chip was held in reset";
    EXPECT_TRUE(LedsMatchEveryCode(SinceAppStarted(log)));
  }
}

// Bytes that reach the bootloader, even a sync request it answers, do not
// keep the firmware from starting by itself.
TEST_P(UnoTest, TheFirmwareStartsAfterTheBootloaderAnswered) {
  ChipRig rig({"--bootloader", GetParam().hex});
  ASSERT_TRUE(WaitForLog(rig, FirmwareSaidDark, 5000));
  ASSERT_TRUE(rig.OpenLine());
  rig.DropWaiting();
  // The bootloader's speed, as avrdude sets it; then the firmware's.
  ASSERT_TRUE(rig.SetBaud(GetParam().baud));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the start-up and the first LED flashes
  rig.Send({0x30, 0x20});  // STK500 "get sync": a speed of 48, then one of 32
  const Bytes answer = rig.Receive(3000, 2);
  EXPECT_EQ(answer, (Bytes{0x14, 0x10})) << "the bootloader is in sync";
  ASSERT_TRUE(rig.SetBaud(57600));
  EXPECT_EQ(AsText(rig.Receive(5000, 1)), "A");
  rig.Send({1});
  EXPECT_EQ(AsText(rig.Receive(1000, 1)), "A");
  EXPECT_TRUE(LedsMatchEveryCode(SinceAppStarted(rig.Log())));
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, UnoTest, ::testing::ValuesIn(kBootloaders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnoProgram, RefusesWhatIsNoBootloader) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // A firmware image where a bootloader belongs starts at 0, not in the boot section.
  for (const Case& c : {Case{{"--bootloader", BRINDEL_FIRMWARE_HEX}, 1}, Case{{"--bootloader", "/nonexistent.hex"}, 1},
                        Case{{"--bootloader", BRINDEL_FIRMWARE_ELF}, 1}, Case{{"--bootloader"}, 2}}) {
    TargetProcess process(c.args);
    EXPECT_EQ(process.ReadLine(std::chrono::seconds(5)), "") << "no line path on stdout";
    EXPECT_EQ(process.WaitExit(std::chrono::seconds(5)), c.status) << process.Stderr();
  }
}

}  // namespace
}  // namespace brindel::test
