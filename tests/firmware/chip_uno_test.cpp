// The simulated chip as an Arduino Uno: a real bootloader in its boot
// section, a reset each time its line is opened or its DTR asserted, and the
// start-up time after it. avrdude programs the blank chip through it as it
// would a board, its DTR pulses reaching the chip through the modem-line
// shim, and the firmware then runs; with the firmware already in place,
// every open of the line starts it anew.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "bootloaders.h"
#include "chip_rig.h"
#include "modem_line_client.h"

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

// avrdude with the shim: its DTR pulses (dropped 250 ms, asserted, and again
// after a failed sync) reset the chip.
CommandResult Avrdude(const ChipRig& rig, const Bootloader& boot, const std::string& operation) {
  const std::string command =
      WithModemLines(rig.ModemLinesDir(), std::string(BRINDEL_AVRDUDE) + " -p atmega328p -c arduino -P " +
                                              rig.SlavePath() + " -b " + std::to_string(boot.baud) + " -D -U flash:" +
                                              operation + ":" + BRINDEL_FIRMWARE_HEX + ":i");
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

  // Each avrdude opened the line and pulsed DTR: two resets at least each
  // (more if a sync attempt failed), and its lines dropped.
  const auto programmed = rig.Log();
  EXPECT_GE(ExternalResets(programmed), 4) << "the open and the DTR pulse of each avrdude";
  int dtrDropped = 0;
  for (const ChipEvent& event : programmed) dtrDropped += event.kind == ChipEvent::Kind::Lines && !event.dtr;
  EXPECT_GE(dtrDropped, 2) << "avrdude drops DTR before it asserts it";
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
  EXPECT_EQ(ExternalResets(log), ExternalResets(programmed) + 1);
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

// The modem lines as a program sets them through the shim: only DTR going
// from deasserted to asserted resets the chip (the capacitor passes the
// falling edge of DTR#); dropping it, setting it again, or RTS alone do not.
TEST(UnoModemLines, OnlyAssertingDtrResetsTheChip) {
  struct Call {
    unsigned long request;
    int bits;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    int resets;     // beyond the open's
    int linesAfter;  // as TIOCMGET reads them at the end
  };
  constexpr int kDtr = TIOCM_DTR;
  constexpr int kRts = TIOCM_RTS;
  constexpr int kCts = TIOCM_CTS;  // the board's USB-serial chip reports CTS always
  const Case cases[] = {
      {"nothing: the open raised both", {}, 0, kDtr | kRts | kCts},
      {"DTR dropped", {{TIOCMBIC, kDtr}}, 0, kRts | kCts},
      {"DTR dropped and asserted", {{TIOCMBIC, kDtr}, {TIOCMBIS, kDtr}}, 1, kDtr | kRts | kCts},
      {"DTR asserted while asserted", {{TIOCMBIS, kDtr}}, 0, kDtr | kRts | kCts},
      {"RTS dropped and asserted", {{TIOCMBIC, kRts}, {TIOCMBIS, kRts}}, 0, kDtr | kRts | kCts},
      {"avrdude's pulse (TIOCMSET)", {{TIOCMSET, kCts}, {TIOCMSET, kDtr | kRts | kCts}}, 1, kDtr | kRts | kCts},
      {"two pulses", {{TIOCMBIC, kDtr}, {TIOCMBIS, kDtr}, {TIOCMBIC, kDtr}, {TIOCMBIS, kDtr}}, 2,
       kDtr | kRts | kCts},
  };
  const IoctlFunction shimIoctl = ShimIoctl();
  ASSERT_NE(shimIoctl, nullptr) << BRINDEL_MODEM_SHIM;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChipRig rig({"--bootloader", kBootloaders[0].hex});
    ASSERT_TRUE(rig.OpenLine());
    ASSERT_TRUE(WaitForLog(rig, [](const auto& log) { return ExternalResets(log) == 1; }, 3000));
    for (const Call& call : c.calls) {
      int bits = call.bits;
      EXPECT_EQ(shimIoctl(rig.LineFd(), call.request, &bits), 0) << std::strerror(errno);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a pulse as long as a programmer's
    }
    int lines = -1;
    EXPECT_EQ(shimIoctl(rig.LineFd(), TIOCMGET, &lines), 0);
    EXPECT_EQ(lines, c.linesAfter);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ExternalResets(rig.Log()), 1 + c.resets);
    // And without the shim's directory the call is the kernel's, which has
    // no modem lines on a pseudo-terminal.
    ::unsetenv("BRINDEL_MODEM_LINES");
    EXPECT_NE(shimIoctl(rig.LineFd(), TIOCMGET, &lines), 0);
    ::setenv("BRINDEL_MODEM_LINES", rig.ModemLinesDir().c_str(), 1);
  }
}

// After every reset the chip is held through its start-up time, on its own
// clock too: the first byte it receives comes no earlier than that after the
// last reset, and a reset while it is held (another open, DTR asserted)
// starts the time anew. A program that writes all along loses what it
// writes meanwhile.
TEST(UnoStartUp, TheChipRunsOnlyAfterItsStartUpTimeFromTheLastReset) {
  enum class Again { No, Open, Dtr };
  struct Case {
    const char* name;
    Again again;  // 30 ms after the open, within its start-up time
    int resets;
  };
  const IoctlFunction shimIoctl = ShimIoctl();
  ASSERT_NE(shimIoctl, nullptr) << BRINDEL_MODEM_SHIM;
  for (const Case& c : {Case{"one open", Again::No, 1}, Case{"opened again", Again::Open, 2},
                        Case{"DTR asserted again", Again::Dtr, 2}}) {
    SCOPED_TRACE(c.name);
    ChipRig rig({"--bootloader", kBootloaders[0].hex});
    const auto opened = Clock::now();
    ASSERT_TRUE(rig.OpenLine());
    ASSERT_TRUE(rig.SetBaud(kBootloaders[0].baud));  // the bootloader hears only its own speed
    if (c.again == Again::Dtr) {
      int dtr = TIOCM_DTR;
      EXPECT_EQ(shimIoctl(rig.LineFd(), TIOCMBIC, &dtr), 0);
    }
    int second = -1;
    bool again = c.again == Again::No;
    // STK500 "get sync" every 5 ms from the open on: the bootloader answers
    // each one it gets.
    while (Clock::now() - opened < std::chrono::milliseconds(300)) {
      rig.Send({0x30, 0x20});
      if (!again && Clock::now() - opened >= std::chrono::milliseconds(30)) {
        again = true;
        if (c.again == Again::Open) {
          second = ::open(rig.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
          EXPECT_GE(second, 0);
        } else {
          int dtr = TIOCM_DTR;
          EXPECT_EQ(shimIoctl(rig.LineFd(), TIOCMBIS, &dtr), 0);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (second >= 0) ::close(second);
    const auto log = rig.Log();
    EXPECT_EQ(ExternalResets(log), c.resets);
    std::size_t lastReset = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].kind == ChipEvent::Kind::Reset) lastReset = i;
    }
    ASSERT_GT(lastReset, 0u);
    int lostSince = 0;
    const ChipEvent* firstReceived = nullptr;
    for (std::size_t i = lastReset; i < log.size() && firstReceived == nullptr; ++i) {
      lostSince += log[i].kind == ChipEvent::Kind::Lost;
      if (log[i].kind == ChipEvent::Kind::Received) firstReceived = &log[i];
    }
    EXPECT_GT(lostSince, 0) << "bytes came while the chip was held";
    ASSERT_NE(firstReceived, nullptr) << "the bootloader got nothing after the start-up";
    EXPECT_GE(firstReceived->micros - log[lastReset].micros, 65'000u)
        << "16K cycles and 65 ms from the last reset to the first byte received";
  }
}

TEST(UnoProgram, RefusesWhatIsNoBootloaderAndBadModemLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // A firmware image where a bootloader belongs starts at 0, not in the boot section.
  for (const Case& c : {Case{{"--bootloader", BRINDEL_FIRMWARE_HEX}, 1}, Case{{"--bootloader", "/nonexistent.hex"}, 1},
                        Case{{"--bootloader", BRINDEL_FIRMWARE_ELF}, 1}, Case{{"--bootloader"}, 2},
                        // No directory for the modem lines, or one where no socket can be made.
                        Case{{"--bootloader", kBootloaders[0].hex, "--modem-lines"}, 2},
                        Case{{"--bootloader", kBootloaders[0].hex, "--modem-lines", "/nonexistent"}, 1}}) {
    TargetProcess process(c.args);
    EXPECT_EQ(process.ReadLine(std::chrono::seconds(5)), "") << "no line path on stdout";
    EXPECT_EQ(process.WaitExit(std::chrono::seconds(5)), c.status) << process.Stderr();
  }
}

}  // namespace
}  // namespace brindel::test
