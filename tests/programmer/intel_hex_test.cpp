// Intel HEX, as the programmer and the simulated chip both read it: what a
// valid file gives (the chip's blocks where the file puts them, the
// programmer's image from address 0), and every way a broken one is refused
// rather than half loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board_programmer.h"
#include "intel_hex.h"

namespace brindel::programmer {
namespace {

TEST(IntelHex, PutsEveryRecordsBytesAtItsAddress) {
  // Two touching data records become one block; a segment address record
  // (02) and a linear one (04) move the next; start-address records (03, 05)
  // and an empty data record carry nothing for the flash. Lines may end in CR LF.
  const std::string text =
      ":0400000001020304F2\r\n"
      ":02000400AABB95\r\n"
      ":020000020100FB\n"
      ":020010000506E3\n"
      ":0400000300007E007B\n"
      ":00001000F0\n"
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

TEST(IntelHex, PlacesDataByAddressAndFillsGapsErased) {
  // Lines end either way; start-address records are passed over; text after
  // the end record that is no record is not read.
  const std::string text =
      ":0400000001020304F2\r\n"
      ":02000800AABB91\n"
      ":0400000300000000F9\n"
      ":0400000500000000F7\n"
      "\n"
      ":00000001FF\n"
      "garbage after the end\n";
  std::string error;
  const auto image = ParseFirmwareHex(text, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB}));
}

TEST(IntelHex, SegmentAndLinearAddressRecordsMoveTheBase) {
  struct Case {
    const char* base;  // the address record
    std::size_t at;    // where its data lands
  };
  const Case cases[] = {
      {":020000020010EC", 0x100},  // segment 0x0010: 0x10 * 16
      {":020000040000FA", 0x000},  // linear 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string text = std::string(c.base) + "\n:0100000042BD\n:00000001FF\n";
    std::string error;
    const auto image = ParseFirmwareHex(text, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->bytes.size(), c.at + 1);
    EXPECT_EQ(image->bytes[c.at], 0x42);
  }
}

TEST(IntelHex, MalformedInputIsRefusedWithTheLineAndTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {":0100000042BD\n", "line 2: no end-of-file record"},
      {"", "line 1: no end-of-file record"},
      {"0100000042BD\n:00000001FF\n", "line 1: a record starts with ':'"},
      {":0400000001020304F2\n0400000001020304F2\n", "line 2: a record starts with ':'"},
      {":0100000042BE\n:00000001FF\n", "line 1: checksum mismatch"},
      {":0200000042BC\n:00000001FF\n", "line 1: byte count 2 does not match the record"},
      {":0500000001020304F2\n:00000001FF\n", "line 1: byte count 5 does not match the record"},
      {":01000000G2BD\n:00000001FF\n", "line 1: not a hex digit"},
      {":0100000042B\n:00000001FF\n", "line 1: odd number of hex digits"},
      {":00000001\n", "line 1: record too short"},
      {":00000001FF\n", "line 1: no data before the end-of-file record"},
      {":0100000142BC\n", "line 1: end-of-file record with data"},
      {":0100000042BD\n:00000001FF\n:0400000001020304F2\n", "line 3: a record after the end-of-file record"},
      {":0100000642B7\n:00000001FF\n", "line 1: unknown record type 6"},
      {":0100000402F9\n:00000001FF\n", "line 1: linear address record of the wrong length"},
      {":03000004000100F8\n:00000001FF\n", "line 1: linear address record of the wrong length"},
      {":03000002000100FA\n:00000001FF\n", "line 1: segment address record of the wrong length"},
      {":03000003000000FA\n:00000001FF\n", "line 1: start address record of the wrong length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseIntelHex(c.text, &error));
    EXPECT_EQ(error, c.error);
    // The programmer's image reads the same way.
    std::string imageError;
    EXPECT_FALSE(ParseFirmwareHex(c.text, &imageError));
    EXPECT_EQ(imageError, c.error);
  }
}

// The chip's loader gets the bytes past the flash (Debian's optiboot has 20)
// and leaves them out itself; the programmer refuses such an image. Only past
// what linear addresses reach does the chip's reader refuse too.
TEST(IntelHex, OnlyTheProgrammersImageStopsAtTheFlashsEnd) {
  struct Case {
    const char* text;
    std::uint64_t end;          // of the blocks, as the chip's loader sees them; 0: refused
    const char* chipError;      // when refused
    const char* programmerError;
  };
  const Case cases[] = {
      {":020000040001F9\n:0100000042BD\n:00000001FF\n", 0x10001, "", "line 2: data beyond the 32 KiB flash"},
      {":01800000423D\n:00000001FF\n", 0x8001, "", "line 1: data beyond the 32 KiB flash"},
      {":0100000042BD\n:027FFF0001027D\n:00000001FF\n", 0x8001, "", "line 2: data beyond the 32 KiB flash"},
      {":02000004FFFFFC\n:02FFFF000102FD\n:00000001FF\n", 0, "line 2: data beyond the 4 GiB address space",
       "line 2: data beyond the 32 KiB flash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto blocks = ParseIntelHex(c.text, &error);
    if (c.end == 0) {
      EXPECT_FALSE(blocks);
      EXPECT_EQ(error, c.chipError);
    } else {
      ASSERT_TRUE(blocks) << error;
      EXPECT_EQ(blocks->End(), c.end);
    }
    EXPECT_FALSE(ParseFirmwareHex(c.text, &error));
    EXPECT_EQ(error, c.programmerError);
  }
  // The last byte of the flash is still the flash's.
  std::string error;
  const auto image = ParseFirmwareHex(":017FFF000180\n:00000001FF\n", &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->bytes.size(), kFlashBytes);
  EXPECT_EQ(image->bytes.back(), 0x01);
}

TEST(IntelHex, TheBuiltInFirmwareIsTheBuiltHexFile) {
  std::ifstream file(BRINDEL_FIRMWARE_HEX_PATH, std::ios::binary);
  ASSERT_TRUE(file) << BRINDEL_FIRMWARE_HEX_PATH;
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  const auto parsed = ParseFirmwareHex(text.str(), &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(BuiltInFirmware().bytes, parsed->bytes);
  // The reset vector is a jump: the image starts at address 0.
  ASSERT_GE(BuiltInFirmware().bytes.size(), 2u);
  EXPECT_EQ(BuiltInFirmware().bytes[1], 0x94);
}

}  // namespace
}  // namespace brindel::programmer
