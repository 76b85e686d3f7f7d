// The simulated chip's Intel HEX reader: what avrdude and the bootloaders
// come as must land at the right flash addresses, and a damaged file must be
// refused rather than half loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_image.h"

namespace brindel::chipsim {
namespace {

TEST(IntelHex, PutsEveryRecordsBytesAtItsAddress) {
  // Two touching data records become one block; a segment address record
  // (02) and a linear one (04) move the next; start-address records (03, 05)
  // carry nothing for the flash. Lines may end in CR LF.
  const std::string text =
      ":0400000001020304F2\r\n"
      ":02000400AABB95\r\n"
      ":020000020100FB\n"
      ":020010000506E3\n"
      ":0400000300007E007B\n"
      ":02000004000FEB\n"
      ":040000050000000CEB\n"
      ":01000000FF00\n"
      ":00000001FF\n";
  std::string error;
  const auto image = ParseIntelHex(text, &error);
  ASSERT_TRUE(image.has_value()) << error;
  ASSERT_EQ(image->blocks.size(), 3u);
  EXPECT_EQ(image->blocks[0].address, 0u);
  EXPECT_EQ(image->blocks[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 0xAA, 0xBB}));
  EXPECT_EQ(image->blocks[1].address, 0x1010u) << "segment 0x100 times 16, plus 0x10";
  EXPECT_EQ(image->blocks[1].bytes, (std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(image->blocks[2].address, 0x000F0000u) << "linear 0x000F, times 65536";
  EXPECT_EQ(image->Start(), 0u);
  EXPECT_EQ(image->End(), 0x000F0001u);
}

TEST(IntelHex, RefusesADamagedFileAndSaysWhere) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {":0400000001020304F3\n:00000001FF\n", "line 1: bad checksum"},
      {":0400000001020304F2\n", "no end record"},
      {":04000000010203G4F2\n:00000001FF\n", "line 1: not a record"},
      {":0500000001020304F2\n:00000001FF\n", "line 1: the length does not match"},
      {":0400000001020304F2\n0400000001020304F2\n", "line 2: not a record (no ':')"},
      {":00000001FF\n:0400000001020304F2\n", "line 2: a record after the end record"},
      {":0100000607F2\n:00000001FF\n", "line 1: unknown record type 6"},
      {":03000004000100F8\n:00000001FF\n", "line 1: an address record needs two bytes"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseIntelHex(c.text, &error).has_value()) << c.text;
    EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(IntelHex, KnowsAHexFileByItsName) {
  EXPECT_TRUE(IsHexFileName("build/firmware/brindel-board.hex"));
  EXPECT_TRUE(IsHexFileName("BOOT.HEX"));
  EXPECT_FALSE(IsHexFileName("brindel-board.elf"));
  EXPECT_FALSE(IsHexFileName("hex"));
}

}  // namespace
}  // namespace brindel::chipsim
