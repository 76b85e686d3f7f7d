// brindel --program-board on a blank simulated Uno, through each of Arduino's
// bootloaders, straight and behind an FTDI adapter's 16 ms latency timer:
// avrdude then reads back exactly the firmware, the firmware runs, and a
// board already running it can be programmed again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bootloaders.h"
#include "chip_rig.h"
#include "modem_line_client.h"
#include "run_command.h"

namespace brindel::test {
namespace {

// Both with the modem-line shim: their DTR reaches the chip, as on a board.
CommandResult ProgramBoard(const ChipRig& rig) {
  return RunCommand(WithModemLines(rig.ModemLinesDir(), {BRINDEL_PROGRAM, "--program-board", rig.SlavePath()}));
}

// avrdude's own start sometimes falls out of step with a bootloader that a
// loaded machine simulates slowly (its early sync requests are answered all at
// once): only such a failure to begin is tried again, never a read-back.
CommandResult AvrdudeVerify(const ChipRig& rig, const Bootloader& boot) {
  CommandResult run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = RunCommand(WithModemLines(rig.ModemLinesDir(),
                                    {BRINDEL_AVRDUDE, "-p", "atmega328p", "-c", "arduino", "-P", rig.SlavePath(), "-b",
                                     std::to_string(boot.baud), "-D", "-U",
                                     std::string("flash:v:") + BRINDEL_FIRMWARE_HEX + ":i"}),
                     /*withStderr=*/true);
    if (run.output.find("initialization failed") == std::string::npos) break;
  }
  return run;
}

bool FirmwareSaidDark(const ChipRig& rig, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    const auto since = SinceAppStarted(rig.Log());
    if (!since.empty() && SentCodes(since).find('A') != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class UnoProgramTest : public ::testing::TestWithParam<BehindAdapter> {};

TEST_P(UnoProgramTest, ProgramsTheBlankChipSoThatAvrdudeReadsBackTheFirmware) {
  const Bootloader& boot = GetParam().boot;
  ChipRig rig({"--bootloader", boot.hex, "--latency", std::to_string(GetParam().latencyMs)}, /*firmware=*/"");
  ASSERT_FALSE(rig.SlavePath().empty());

  const CommandResult programmed = ProgramBoard(rig);
  EXPECT_EQ(programmed.status, 0) << programmed.output;
  const std::string result = LastLine(programmed.output);
  EXPECT_TRUE(result.starts_with("The board on " + rig.SlavePath() + " is programmed: ")) << programmed.output;
  EXPECT_TRUE(result.ends_with(" bytes written and read back unchanged. Press RUN.")) << programmed.output;
  ASSERT_TRUE(FirmwareSaidDark(rig, 8000)) << "the firmware starts once the bootloader is left";

  const CommandResult verified = AvrdudeVerify(rig, boot);
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_NE(verified.output.find("bytes of flash verified"), std::string::npos) << verified.output;

  // The board now runs the firmware and talks: the open's reset brings the
  // bootloader back, and programming works again.
  ASSERT_TRUE(FirmwareSaidDark(rig, 8000));
  const CommandResult again = ProgramBoard(rig);
  EXPECT_EQ(again.status, 0) << again.output;
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, UnoProgramTest, ::testing::ValuesIn(EachBootloaderBehindEachAdapter()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace brindel::test
