#include "profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#ifndef _WIN32
#include "process_stats.h"
#endif
#include "serial_comm.h"
#include "settings_text.h"
#include "temp_dir.h"

namespace brindel {
namespace {

using namespace std::string_literals;

// Linux reads the file with the program's own reader, Windows with the
// platform's; where the two part ways the table says what each one gives.
#ifdef _WIN32
constexpr bool kPlatformReader = true;
#else
constexpr bool kPlatformReader = false;
#endif

struct SettingsCase {
  const char* name;
  std::string content;
  std::string expected;  // the name ReadPortSetting gives, the window's choice being "Com4"
  std::optional<std::string> windows = std::nullopt;  // what Windows' reader gives instead
};

std::vector<SettingsCase> SettingsCases() {
  return {
      {"plain", "[Serial]\nSerPort=Com2\n", "Com2"},
      {"names match in any case, blanks trimmed", "  [ serial ]  \r\n  serport  =  Com3  \r\n", "Com3"},
      {"CRLF and no final newline", "[Serial]\r\nSerPort=ttyUSB0", "ttyUSB0"},
      {"empty value gives an empty name", "[Serial]\nSerPort=\n", ""},
      {"only nine characters are taken", "[Serial]\nSerPort=ttyUSB0123\n", "ttyUSB012"},
      {"quotes are removed", "[Serial]\nSerPort=\"pts/7\"\n", "pts/7"},
      {"first key wins", "[Serial]\nSerPort=Com5\nSerPort=Com6\n", "Com5"},
      {"first section wins", "[Serial]\nOther=1\n[Serial]\nSerPort=Com6\n", "Com4"},
      {"key in another section", "[Ports]\nSerPort=Com7\n", "Com4"},
      {"key before any section", "SerPort=Com7\n[Serial]\n", "Com4"},
      {"missing section", "[Other]\nx=y\n", "Com4"},
      {"a NUL ends the value", "[Serial]\nSerPort=Com1\0/../x\n"s, "Com1"},
      {"binary junk around the entry", "\x01\xff\xfe\x00[\n]]]\n=\n[Serial]\n\x80\x81=\x82\nSerPort=Com8\n"s,
       "Com8"},
      {"a line just inside the read limit", "[Serial]\nJunk=" + std::string(kProfileReadLimit - 40, 'x') +
       "\nSerPort=Com1\n", "Com1"},
      // Only the first 64 KiB are read: what lies beyond, or a line that runs
      // past the limit, is not seen. Windows' reader takes the whole file.
      {"an entry past the read limit", "[Serial]\nJunk=" + std::string(4 << 20, 'x') + "\nSerPort=Com1\n", "Com4",
       "Com1"},
      {"a line cut by the read limit", "[Serial]\nSerPort=Com1" + std::string(kProfileReadLimit, ' ') + "\n",
       "Com4", "Com1"},
      {"unclosed section header", "[Serial\nSerPort=Com1\n", "Com4"},
      {"comment line", "[Serial]\n;SerPort=Com1\nSerPort=Com2\n", "Com2"},
      {"single quotes", "[Serial]\nSerPort='Com2'\n", "Com2"},
      {"unmatched quote stays", "[Serial]\nSerPort=\"Com2\n", "\"Com2"},
      {"text after the value stays", "[Serial]\nSerPort=Com2 ;note\n", "Com2 ;not"},
      {"UTF-8 mark before the first section", "\xef\xbb\xbf[Serial]\nSerPort=Com2\n", "Com2"},
      {"lines ended by CR alone", "[Serial]\rSerPort=Com2\r", "Com2"},
      {"blanks inside the key", "[Serial]\nSer Port=Com2\n", "Com4"},
  };
}

TEST(SettingsFile, ReadPortSettingCases) {
  for (const auto& c : SettingsCases()) {
    SCOPED_TRACE(c.name);
    test::TempCwd cwd;
    cwd.WriteFile("Kandrel.ini", c.content);
    CSerialComm comm;
    comm.m_strPort = "Com4";
    const std::string expected = kPlatformReader && c.windows ? *c.windows : c.expected;
    EXPECT_EQ(comm.ReadPortSetting(), expected);
    EXPECT_EQ(comm.m_strPort, "Com4") << "the window's choice stays";
  }
}

// The nine-character cut is the file's alone: a long name chosen in the
// window reaches its own device, not one whose name is its first nine.
TEST(SettingsFile, OnlyAFileValueIsCutTheChosenNameIsWhole) {
  const struct {
    const char* name;
    std::optional<std::string> content;  // no file when empty
    std::string expected;
  } cases[] = {
      {"no file", std::nullopt, "ttyCH341USB0"},
      {"no section", "[Ports]\nCom4=/dev/ttyS3\n", "ttyCH341USB0"},
      {"no key", "[Serial]\nOther=x\n", "ttyCH341USB0"},
      {"a key whose value is a default's digit", "[Serial]\nSerPort=0\n", "0"},
      {"a long value in the file is cut", "[Serial]\nSerPort=ttyXRUSB10\n", "ttyXRUSB1"},
      {"an empty value in the file", "[Serial]\nSerPort=\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCwd cwd;
    if (c.content) cwd.WriteFile("Kandrel.ini", *c.content);
    CSerialComm comm;
    comm.m_strPort = "ttyCH341USB0";
    EXPECT_EQ(comm.ReadPortSetting(), c.expected);
  }
}

TEST(SettingsFile, MissingOrUnusableFileKeepsTheName) {
  test::TempCwd cwd;
  CSerialComm comm;
  comm.m_strPort = "Com4";
  EXPECT_EQ(comm.ReadPortSetting(), "Com4");  // no file at all

  std::filesystem::create_directory(cwd.Path() / "Kandrel.ini");  // a directory in its place
  EXPECT_EQ(comm.ReadPortSetting(), "Com4");
}

// The same ASCII text as UTF-16 code units, mark first.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
  for (char c : ascii) out += bigEndian ? "\0"s + c : std::string(1, c) + '\0';
  return out;
}

TEST(SettingsFile, EditorsEncodingsAreReadAsTheirText) {
  const std::string text = "[Serial]\r\nSerPort=Com2\r\n";
  const struct {
    const char* name;
    std::string content;
    std::string expected;
  } files[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, "Com2"},
      {"UTF-16 little-endian with its mark", Utf16(text, false), "Com2"},
      {"UTF-16 big-endian with its mark", Utf16(text, true), "Com2"},
      {"UTF-16 without a final line break", Utf16("[Serial]\nSerPort=ttyUSB3", false), "ttyUSB3"},
      {"UTF-16 value cut to nine characters", Utf16("[Serial]\nSerPort=ttyUSB0123", true), "ttyUSB012"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    test::TempCwd cwd;
    cwd.WriteFile("Kandrel.ini", f.content);
    CSerialComm comm;
    comm.m_strPort = "Com4";
    EXPECT_EQ(comm.ReadPortSetting(), f.expected);
  }
}

TEST(SettingsText, DecodesMarkedTextOnly) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"no mark: byte for byte", "Serial\xFF\xFE\0x"s, "Serial\xFF\xFE\0x"s},
      {"UTF-8 mark removed", "\xEF\xBB\xBF[a]", "[a]"},
      {"UTF-8 mark only at the start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"UTF-16LE accented letter", "\xFF\xFE\xE9\0"s, "\xC3\xA9"},
      {"UTF-16BE three-byte character", "\xFE\xFF\x20\xAC", "\xE2\x82\xAC"},
      {"UTF-16LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"UTF-16LE lone high surrogate", "\xFF\xFE\x3D\xD8" "A\0"s, "\xEF\xBF\xBD" "A"},
      {"UTF-16BE lone low surrogate", "\xFE\xFF\xDE\x00"s, "\xEF\xBF\xBD"},
      {"UTF-16 odd last byte dropped", "\xFF\xFE" "A\0B"s, "A"},
      {"UTF-16 NUL stays a NUL", "\xFF\xFE" "A\0\0\0B\0"s, "A\0B"s},
      {"mark alone", "\xFF\xFE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeSettingsText(c.bytes), c.text) << c.name;
}

#ifndef _WIN32  // the program's own reader; Windows reads through the platform's
// Loose bounds: a 1 GiB sparse file took 30 s and 2 GB of memory when it was read whole.
TEST(SettingsFile, AHugeSparseFileAnswersPromptlyInLittleMemory) {
  test::TempCwd cwd;
  cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=/dev/ttyUSB0\n[Serial]\nSerPort=Com4\n");
  std::filesystem::resize_file(cwd.Path() / "Kandrel.ini", std::uintmax_t{1} << 30);
  const std::size_t residentBefore = test::ResidentKb();
  const auto start = std::chrono::steady_clock::now();
  std::string mapped;
  EXPECT_TRUE(FindProfileValue("Ports", "Com4", "Kandrel.ini", mapped));
  EXPECT_EQ(mapped, "/dev/ttyUSB0");
  EXPECT_EQ(ReadProfileString("Serial", "SerPort", "x", 10, "Kandrel.ini"), "Com4");
  EXPECT_EQ(ReadProfileString("Serial", "Missing", "x", 10, "Kandrel.ini"), "x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_LT(test::ResidentKb(), residentBefore + 16 * 1024);
}
#endif

TEST(SettingsFile, DefaultIsCutLikeTheValue) {
  test::TempCwd cwd;
  EXPECT_EQ(ReadProfileString("Serial", "SerPort", "0123456789AB", 10, "Kandrel.ini"), "012345678");
  EXPECT_EQ(ReadProfileString("Serial", "SerPort", "x", 0, "Kandrel.ini"), "");
}

}  // namespace
}  // namespace brindel
