// The simulated chip's image files. The reader itself is the programmer's
// (tests/programmer/intel_hex_test.cpp); here the chip's side of it: a file
// is known by its name, a fault names the file, and Arduino's bootloaders
// read as the chip's loader needs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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
// Debian's optiboot, in CR LF lines, runs 20 bytes past the end of the flash
// (the loader leaves them out); the programmer would refuse it, the chip's
// reader hands it over whole.
TEST(IntelHex, ArduinosBootloadersLieInTheBootSection) {
  struct Case {
    const char* hex;
    std::uint32_t start;
    std::uint64_t end;
  };
  for (const Case& c : {Case{BRINDEL_OPTIBOOT_HEX, 0x7E00, 0x8014}, Case{BRINDEL_OLD_BOOTLOADER_HEX, 0x7800, 0x7DC8}}) {
    SCOPED_TRACE(c.hex);
    std::string error;
    const auto image = ReadIntelHexFile(c.hex, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->Start(), c.start);
    EXPECT_EQ(image->End(), c.end);
    std::ifstream file(c.hex, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(programmer::ParseFirmwareHex(text, &error).has_value(), c.end <= programmer::kFlashBytes) << error;
  }
}
#endif

}  // namespace
}  // namespace brindel::chipsim
