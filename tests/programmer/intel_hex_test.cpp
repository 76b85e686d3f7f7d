// Intel HEX: what a valid file gives, and every way a broken one is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board_programmer.h"

namespace brindel::programmer {
namespace {

TEST(IntelHex, PlacesDataByAddressAndFillsGapsErased) {
  // Lines end either way; start-address records are passed over; the bytes
  // after the end record are not read.
  const std::string text =
      ":0400000001020304F2\r\n"
      ":02000800AABB91\n"
      ":0400000300000000F9\n"
      ":0400000500000000F7\n"
      "\n"
      ":00000001FF\n"
      "garbage after the end\n";
  std::string error;
  const auto image = ParseIntelHex(text, &error);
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
    const auto image = ParseIntelHex(text, &error);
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
      {":0100000042BE\n:00000001FF\n", "line 1: checksum mismatch"},
      {":0200000042BC\n:00000001FF\n", "line 1: byte count 2 does not match the record"},
      {":01000000G2BD\n:00000001FF\n", "line 1: not a hex digit"},
      {":0100000042B\n:00000001FF\n", "line 1: odd number of hex digits"},
      {":00000001\n", "line 1: record too short"},
      {":00000001FF\n", "line 1: no data before the end-of-file record"},
      {":0100000142BC\n", "line 1: end-of-file record with data"},
      {":0100000642B7\n:00000001FF\n", "line 1: unknown record type 6"},
      {":0100000402F9\n:00000001FF\n", "line 1: linear address record of the wrong length"},
      {":020000040001F9\n:0100000042BD\n:00000001FF\n", "line 2: data beyond the 32 KiB flash"},
      {":01800000423D\n:00000001FF\n", "line 1: data beyond the 32 KiB flash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseIntelHex(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(IntelHex, TheBuiltInFirmwareIsTheBuiltHexFile) {
  std::ifstream file(BRINDEL_FIRMWARE_HEX_PATH, std::ios::binary);
  ASSERT_TRUE(file) << BRINDEL_FIRMWARE_HEX_PATH;
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  const auto parsed = ParseIntelHex(text.str(), &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(BuiltInFirmware().bytes, parsed->bytes);
  // The reset vector is a jump: the image starts at address 0.
  ASSERT_GE(BuiltInFirmware().bytes.size(), 2u);
  EXPECT_EQ(BuiltInFirmware().bytes[1], 0x94);
}

}  // namespace
}  // namespace brindel::programmer
