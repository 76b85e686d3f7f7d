// A firmware file the user picks, against the scripted bootloader: each bad
// file of a table is refused with its reason before the port is opened (no
// reset pulse, nothing written), and a good one is written as the file says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "board_programmer.h"
#include "firmware_file.h"
#include "scripted_bootloader.h"
#include "temp_dir.h"

namespace brindel::programmer {
namespace {

struct BadFile {
  const char* what;
  std::string text;
  FileProblem problem;
  const char* reason;
};

// 16 bytes of a program at an address, as avr-objcopy writes a record.
std::string DataRecord(std::uint16_t address, std::uint8_t fill, std::size_t count = 16) {
  std::ostringstream line;
  line << ':';
  auto hex = [&line](unsigned byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    line << kDigits[byte >> 4 & 0xF] << kDigits[byte & 0xF];
  };
  unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF);
  hex(static_cast<unsigned>(count));
  hex(address >> 8);
  hex(address & 0xFF);
  hex(0);
  for (std::size_t i = 0; i < count; ++i) {
    hex(fill);
    sum += fill;
  }
  hex((0x100 - (sum & 0xFF)) & 0xFF);
  line << '\n';
  return line.str();
}

const std::string kEnd = ":00000001FF\n";
const std::string kStart = DataRecord(0x0000, 0x0C);

const BadFile kBadFiles[] = {
    {"an empty file", "", FileProblem::Empty, "the file is empty"},
    {"blank lines only", "\n\r\n  \n", FileProblem::Empty, "the file is empty"},
    {"the end record alone", kEnd, FileProblem::Empty, "line 1: no data before the end-of-file record"},
    {"only erased bytes", DataRecord(0x0000, 0xFF) + kEnd, FileProblem::Empty,
     "it holds only erased bytes (0xFF), no program"},
    {"the ELF file instead of the .hex", std::string("\x7F" "ELF\x01\x01\x01", 7) + std::string(40, '\0'),
     FileProblem::NotIntelHex, "an ELF file, not Intel HEX"},
    {"C source", "#include <avr/io.h>\nint main(void) {}\n", FileProblem::NotIntelHex,
     "line 1: a record starts with ':'"},
    {"a bad digit on line 2", kStart + ":10001000ZZ\n" + kEnd, FileProblem::NotIntelHex, "line 2: not a hex digit"},
    {"cut off before its end record", kStart + DataRecord(0x0010, 0x0C), FileProblem::NotIntelHex,
     "line 3: no end-of-file record"},
    {"a checksum changed on line 2",
     [] {
       std::string line = DataRecord(0x0010, 0x0C);
       line[line.size() - 2] = line[line.size() - 2] == '0' ? '1' : '0';
       return kStart + line + kEnd;
     }(),
     FileProblem::Checksum, "line 2: checksum mismatch"},
    {"a page at the bootloader's start", kStart + DataRecord(0x7800, 0x0C) + kEnd, FileProblem::OverBootloader,
     "line 2: data at 0x7800 would overwrite the bootloader: a firmware must end below 0x7800 (30 KiB)"},
    {"a record reaching over the line", kStart + DataRecord(0x77F8, 0x0C) + kEnd, FileProblem::OverBootloader,
     "line 2: data at 0x7800 would overwrite the bootloader: a firmware must end below 0x7800 (30 KiB)"},
    {"a firmware with optiboot in it (with_bootloader.hex)", kStart + DataRecord(0x7E00, 0x11) + kEnd,
     FileProblem::OverBootloader,
     "line 2: data at 0x7E00 would overwrite the bootloader: a firmware must end below 0x7800 (30 KiB)"},
    {"EEPROM data left in (0x810000)", kStart + ":02000004008179\n" + DataRecord(0x0000, 0x01) + kEnd,
     FileProblem::OverBootloader,
     "line 3: data at 0x810000 would overwrite the bootloader: a firmware must end below 0x7800 (30 KiB)"},
};

class FirmwareFileTest : public ::testing::Test {
 protected:
  // Runs the programmer on a file of this text, to its end.
  BoardProgrammer& Program(const std::string& text, const std::string& name = "student.hex") {
    cwd.WriteFile(name, text);
    return Program(cwd.Path() / name);
  }
  BoardProgrammer& Program(const std::filesystem::path& file) {
    programmer = std::make_unique<BoardProgrammer>("/dev/ttyACM0", file, "no-such-settings.ini",
                                                   test::ScriptedHooks(chip, clock));
    for (int steps = 0; programmer->Step(); ++steps) {
      if (steps > 100000) {
        ADD_FAILURE() << "the programmer never finished";
        break;
      }
    }
    return *programmer;
  }
  bool FlashBlank() const {
    return std::all_of(chip->flash.begin(), chip->flash.end(), [](std::uint8_t b) { return b == 0xFF; });
  }
  // Nothing reached the chip: no open, so no reset pulse and no command.
  ::testing::AssertionResult Untouched() const {
    if (!chip->opens.empty()) return ::testing::AssertionFailure() << "the port was opened";
    if (chip->resetPulses != 0 || !chip->commands.empty()) return ::testing::AssertionFailure() << "the chip was spoken to";
    if (!FlashBlank()) return ::testing::AssertionFailure() << "the flash was written";
    return ::testing::AssertionSuccess();
  }

  test::TempCwd cwd;
  std::shared_ptr<test::ScriptedChip> chip = std::make_shared<test::ScriptedChip>();
  std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
  std::unique_ptr<BoardProgrammer> programmer;
};

TEST_F(FirmwareFileTest, EachBadFileIsRefusedWithItsReasonAndNothingReachesTheBoard) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    const FileCheck check = CheckFirmwareText(bad.text);
    EXPECT_EQ(check.problem, bad.problem);
    EXPECT_EQ(check.reason, bad.reason);
    EXPECT_FALSE(check.image.has_value());

    chip = std::make_shared<test::ScriptedChip>();
    const BoardProgrammer& run = Program(bad.text);
    EXPECT_EQ(run.Result().failure, Failure::BadFile);
    EXPECT_EQ(run.CurrentProgress().stage, Stage::Failed);
    EXPECT_EQ(run.Result().headline,
              std::string("Cannot program the board with student.hex: ") + bad.reason + ". Nothing was written.");
    EXPECT_EQ(run.Result().advice, FileAdvice(bad.problem));
    EXPECT_TRUE(Untouched());
  }
}

TEST_F(FirmwareFileTest, AFileThatCannotBeReadIsRefusedWithNothingWritten) {
  struct Case {
    const char* what;
    std::filesystem::path path;
    const char* reason;
  };
  std::filesystem::create_directory(cwd.Path() / "firmware.hex");
  cwd.WriteFile("huge.hex", std::string(kLargestFirmwareFile + 1, ':'));
  const Case cases[] = {
      {"no such file", cwd.Path() / "missing.hex", "there is no such file"},
      {"a folder", cwd.Path() / "firmware.hex", "it is a folder, not a file"},
      {"far too large", cwd.Path() / "huge.hex", "it is 1024 KiB, far too large to be a firmware for a 32 KiB chip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chip = std::make_shared<test::ScriptedChip>();
    const BoardProgrammer& run = Program(c.path);
    EXPECT_EQ(run.Result().failure, Failure::BadFile);
    EXPECT_EQ(LoadFirmwareFile(c.path).reason, c.reason);
    EXPECT_NE(run.Result().headline.find(c.reason), std::string::npos) << run.Result().headline;
    EXPECT_TRUE(Untouched());
  }
}

// The file's bytes go where it puts them, gaps erased; a firmware may fill
// its room to the last byte below the bootloader.
TEST_F(FirmwareFileTest, AGoodFileIsWrittenAsItSaysToTheLastByteOfItsRoom) {
  const std::string text = kStart + DataRecord(0x0100, 0x5A) + DataRecord(0x77F0, 0xA5) + kEnd;
  const BoardProgrammer& run = Program(text);
  ASSERT_EQ(run.Result().failure, Failure::None) << run.Result().headline;
  EXPECT_EQ(run.CurrentProgress().total, kApplicationBytes);
  const std::vector<std::uint8_t>& flash = chip->flash;
  EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 16, [](std::uint8_t b) { return b == 0x0C; }));
  EXPECT_TRUE(std::all_of(flash.begin() + 16, flash.begin() + 0x100, [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(flash[0x100], 0x5A);
  EXPECT_EQ(flash[0x77FF], 0xA5);
  EXPECT_TRUE(std::all_of(flash.begin() + 0x7800, flash.end(), [](std::uint8_t b) { return b == 0xFF; }))
      << "nothing at the bootloader's place";
}

// The example a student starts from, as its build leaves it.
TEST_F(FirmwareFileTest, TheExampleControllerIsWrittenByteForByte) {
  const std::filesystem::path file = BRINDEL_EXAMPLE_HEX;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const FileCheck check = CheckFirmwareText(text.str());
  ASSERT_TRUE(check.image) << check.reason;
  const BoardProgrammer& run = Program(file);
  ASSERT_EQ(run.Result().failure, Failure::None) << run.Result().headline;
  EXPECT_TRUE(std::equal(check.image->bytes.begin(), check.image->bytes.end(), chip->flash.begin()));
  EXPECT_NE(check.image->bytes, BuiltInFirmware().bytes) << "the file, not the firmware the program carries";
}

}  // namespace
}  // namespace brindel::programmer
