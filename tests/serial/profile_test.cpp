#include "profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "process_stats.h"
#include "serial_comm.h"
#include "temp_dir.h"

namespace brindel {
namespace {

using namespace std::string_literals;

struct SettingsCase {
  const char* name;
  std::string content;
  std::string expected;  // m_strPort after ReadPortSetting, starting from "Com4"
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
       "Com8"},
      {"a line just inside the read limit", "[Serial]\nJunk=" + std::string(kProfileReadLimit - 40, 'x') +
       "\nSerPort=Com1\n", "Com1"},
      // Only the first 64 KiB are read: what lies beyond, or a line that runs
      // past the limit, is not seen.
      {"an entry past the read limit", "[Serial]\nJunk=" + std::string(4 << 20, 'x') + "\nSerPort=Com1\n", "Com4"},
      {"a line cut by the read limit", "[Serial]\nSerPort=Com1" + std::string(kProfileReadLimit, ' ') + "\n",
       "Com4"},
      {"unclosed section header", "[Serial\nSerPort=Com1\n", "Com4"},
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
    EXPECT_EQ(comm.m_strPort, c.expected);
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
  EXPECT_EQ(GetPrivateProfileString("Serial", "SerPort", "x", 10, "Kandrel.ini"), "Com4");
  EXPECT_EQ(GetPrivateProfileString("Serial", "Missing", "x", 10, "Kandrel.ini"), "x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_LT(test::ResidentKb(), residentBefore + 16 * 1024);
}

TEST(SettingsFile, DefaultIsCutLikeTheValue) {
  test::TempCwd cwd;
  EXPECT_EQ(GetPrivateProfileString("Serial", "SerPort", "0123456789AB", 10, "Kandrel.ini"), "012345678");
  EXPECT_EQ(GetPrivateProfileString("Serial", "SerPort", "x", 0, "Kandrel.ini"), "");
}

}  // namespace
}  // namespace brindel
