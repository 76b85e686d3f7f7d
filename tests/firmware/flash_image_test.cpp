// The simulated chip's image files. The reader itself is the programmer's
// (tests/programmer/intel_hex_test.cpp); here the chip's side of it: a file
// is known by its name, a fault names the file, and Arduino's bootloaders
// read as the chip's loader needs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flash_image.h"

namespace brindel::chipsim {
namespace {

TEST(IntelHex, KnowsAHexFileByItsName) {
  EXPECT_TRUE(IsHexFileName("build/firmware/brindel-board.hex"));
  EXPECT_TRUE(IsHexFileName("BOOT.HEX"));
  EXPECT_FALSE(IsHexFileName("brindel-board.elf"));
  EXPECT_FALSE(IsHexFileName("hex"));
}

TEST(IntelHex, AFaultNamesTheFileAndTheLine) {
  std::string error;
  EXPECT_FALSE(ReadIntelHexFile("/nonexistent/boot.hex", &error));
  EXPECT_EQ(error, "cannot read /nonexistent/boot.hex");

  const std::string path = ::testing::TempDir() + "cut_short.hex";
  std::ofstream(path) << ":0100000042BD\r\n";
  EXPECT_FALSE(ReadIntelHexFile(path, &error));
  EXPECT_EQ(error, path + ": line 2: no end-of-file record");
  std::remove(path.c_str());
}

#if defined(BRINDEL_OPTIBOOT_HEX)
// As the chip's loader reads them: each lies in its boot section and fits the
// flash, so the programmer would take it too.
TEST(IntelHex, ArduinosBootloadersLieInTheBootSection) {
  struct Case {
    const char* hex;
    std::uint32_t start;
    std::uint64_t end;
  };
  for (const Case& c : {Case{BRINDEL_OPTIBOOT_HEX, 0x7E00, 0x8000}, Case{BRINDEL_OLD_BOOTLOADER_HEX, 0x7800, 0x7DC8}}) {
    SCOPED_TRACE(c.hex);
    std::string error;
    const auto image = ReadIntelHexFile(c.hex, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->Start(), c.start);
    EXPECT_EQ(image->End(), c.end);
    std::ifstream file(c.hex, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(programmer::ParseFirmwareHex(text, &error).has_value()) << error;
  }
}

// The Uno's optiboot, built from Debian's source, fits the 512-byte boot
// section as on the board: its code ends below the version word, which is
// Optiboot 4.4's at the last word of the flash (0x7FFE, minor then major).
TEST(IntelHex, TheUnosOptibootEndsBelowItsVersionWord) {
  std::string error;
  const auto image = ReadIntelHexFile(BRINDEL_OPTIBOOT_HEX, &error);
  ASSERT_TRUE(image) << error;
  std::uint64_t codeEnd = 0;
  std::vector<std::uint8_t> version;
  for (const programmer::HexBlock& block : image->blocks) {
    const std::uint64_t end = block.address + block.bytes.size();
    if (block.address == 0x7FFE) {
      version = block.bytes;
    } else {
      codeEnd = std::max(codeEnd, end);
    }
  }
  EXPECT_GT(codeEnd, 0x7E00u);
  EXPECT_LE(codeEnd, 0x7FFEu) << "the code runs into the version word";
  EXPECT_EQ(version, (std::vector<std::uint8_t>{0x04, 0x04}));
}
#endif

}  // namespace
}  // namespace brindel::chipsim
