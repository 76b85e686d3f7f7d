#include "profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "serial_comm.h"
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
  std::string expected;  // m_strPort after ReadPortSetting, starting from "Com4"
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
      {"binary junk around the entry", "\xff\xfe\x00\x01[\n]]]\n=\n[Serial]\n\x80\x81=\x82\nSerPort=Com8\n"s,
       "Com8", "Com4"},  // Windows takes FF FE for a UTF-16 mark and reads no entry
      {"a line of megabytes", "[Serial]\nJunk=" + std::string(4 << 20, 'x') + "\nSerPort=Com1\n", "Com1"},
      {"unclosed section header", "[Serial\nSerPort=Com1\n", "Com4"},
      {"comment line", "[Serial]\n;SerPort=Com1\nSerPort=Com2\n", "Com2"},
      {"single quotes", "[Serial]\nSerPort='Com2'\n", "Com2"},
      {"unmatched quote stays", "[Serial]\nSerPort=\"Com2\n", "\"Com2"},
      {"text after the value stays", "[Serial]\nSerPort=Com2 ;note\n", "Com2 ;not"},
      {"UTF-8 mark before the first section", "\xef\xbb\xbf[Serial]\nSerPort=Com2\n", "Com4", "Com2"},
      {"lines ended by CR alone", "[Serial]\rSerPort=Com2\r", "Com4", "Com2"},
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
    comm.ReadPortSetting();
    EXPECT_EQ(comm.m_strPort, kPlatformReader && c.windows ? *c.windows : c.expected);
  }
}

TEST(SettingsFile, MissingOrUnusableFileKeepsTheName) {
  test::TempCwd cwd;
  CSerialComm comm;
  comm.m_strPort = "Com4";
  comm.ReadPortSetting();  // no file at all
  EXPECT_EQ(comm.m_strPort, "Com4");

  std::filesystem::create_directory(cwd.Path() / "Kandrel.ini");  // a directory in its place
  comm.ReadPortSetting();
  EXPECT_EQ(comm.m_strPort, "Com4");
}

TEST(SettingsFile, DefaultIsCutLikeTheValue) {
  test::TempCwd cwd;
  EXPECT_EQ(GetPrivateProfileString("Serial", "SerPort", "0123456789AB", 10, "Kandrel.ini"), "012345678");
  EXPECT_EQ(GetPrivateProfileString("Serial", "SerPort", "x", 0, "Kandrel.ini"), "");
}

}  // namespace
}  // namespace brindel
