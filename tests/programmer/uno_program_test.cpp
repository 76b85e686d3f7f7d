// brindel --program-board on a blank simulated Uno, through each of Arduino's
// bootloaders, straight and behind an FTDI adapter's 16 ms latency timer:
// avrdude then reads back exactly the firmware, the firmware runs, and a
// board already running it can be programmed again. With --firmware, a
// student's own .hex goes on and reads back as the file; a bad file is
// refused before the port is opened, so the chip is never even reset.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "bootloaders.h"
#include "chip_rig.h"
#include "modem_line_client.h"
#include "run_command.h"
#include "temp_dir.h"

namespace brindel::test {
namespace {

// Both with the modem-line shim: their DTR reaches the chip, as on a board.
CommandResult ProgramBoard(const ChipRig& rig, const std::string& firmwareFile = "") {
  std::vector<std::string> argv{BRINDEL_PROGRAM, "--program-board", rig.SlavePath()};
  if (!firmwareFile.empty()) argv.insert(argv.end(), {"--firmware", firmwareFile});
  return RunCommand(WithModemLines(rig.ModemLinesDir(), argv));
}

// avrdude's own start sometimes falls out of step with a bootloader that a
// loaded machine simulates slowly (its early sync requests are answered all at
// once): only such a failure to begin is tried again, never a read-back.
CommandResult AvrdudeVerify(const ChipRig& rig, const Bootloader& boot, const std::string& hex = BRINDEL_FIRMWARE_HEX) {
  CommandResult run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = RunCommand(WithModemLines(rig.ModemLinesDir(),
                                    {BRINDEL_AVRDUDE, "-p", "atmega328p", "-c", "arduino", "-P", rig.SlavePath(), "-b",
                                     std::to_string(boot.baud), "-D", "-U",
                                     std::string("flash:v:") + hex + ":i"}),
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

// The student's example controller on each bootloader: avrdude reads the
// file's bytes back, and the controller runs and answers a poll.
TEST_P(UnoProgramTest, AStudentsOwnHexGoesOnAndReadsBackAsTheFile) {
  const Bootloader& boot = GetParam().boot;
  ChipRig rig({"--bootloader", boot.hex, "--latency", std::to_string(GetParam().latencyMs)}, /*firmware=*/"");
  ASSERT_FALSE(rig.SlavePath().empty());

  const CommandResult programmed = ProgramBoard(rig, BRINDEL_EXAMPLE_HEX);
  EXPECT_EQ(programmed.status, 0) << programmed.output;
  EXPECT_TRUE(LastLine(programmed.output).ends_with(" bytes written and read back unchanged. Press RUN."))
      << programmed.output;
  ASSERT_TRUE(FirmwareSaidDark(rig, 8000)) << "the example starts once the bootloader is left";

  const CommandResult verified = AvrdudeVerify(rig, boot, BRINDEL_EXAMPLE_HEX);
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_NE(verified.output.find("bytes of flash verified"), std::string::npos) << verified.output;
  // And not the firmware the program carries.
  const CommandResult other = AvrdudeVerify(rig, boot, BRINDEL_FIRMWARE_HEX);
  EXPECT_NE(other.status, 0) << other.output;
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, UnoProgramTest, ::testing::ValuesIn(EachBootloaderBehindEachAdapter()),
                         [](const auto& info) { return CaseName(info.param); });

// Each file is refused with its reason, exit status 1, and the chip sees no
// open: no reset, no byte, its blank flash untouched.
TEST(UnoProgramFile, ABadFileIsRefusedAndTheChipIsNeverReset) {
  struct Case {
    const char* name;
    std::string text;
    const char* said;
  };
  const Case cases[] = {
      {"source.hex", "int main(void) { return 0; }\n", "line 1: a record starts with ':'"},
      {"checksum.hex", ":100000000C9434000C9446000C9446000C944600AB\n:00000001FF\n", "line 1: checksum mismatch"},
      {"with_bootloader.hex", ":100000000C9434000C9446000C9446000C9446006A\n:107E0000112484B714BE81FFF0D085E080938100F7\n"
                              ":00000001FF\n",
       "line 2: data at 0x7E00 would overwrite the bootloader"},
      {"empty.hex", ":00000001FF\n", "line 1: no data before the end-of-file record"},
  };
  TempCwd cwd;
  ChipRig rig({"--bootloader", kBootloaders[0].hex}, /*firmware=*/"");
  ASSERT_FALSE(rig.SlavePath().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int resetsBefore = CountOf(rig.Log(), ChipEvent::Kind::Reset);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cwd.WriteFile(c.name, c.text);
    const CommandResult refused = ProgramBoard(rig, (cwd.Path() / c.name).string());
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(refused.output.starts_with(std::string("Cannot program the board with ") + c.name + ": " + c.said))
        << refused.output;
    EXPECT_NE(refused.output.find(" Nothing was written. "), std::string::npos) << refused.output;
  }
  // An open would have reset the chip (its DTR edge) within milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<ChipEvent> log = rig.Log();
  EXPECT_EQ(CountOf(log, ChipEvent::Kind::Reset), resetsBefore) << "the port was opened";
  EXPECT_EQ(CountOf(log, ChipEvent::Kind::Received) + CountOf(log, ChipEvent::Kind::Lost), 0) << "bytes were sent";
}

}  // namespace
}  // namespace brindel::test
