// Text at the Windows boundary: the program's UTF-8 reaches the wide calls
// whole, so names with letters beyond the ANSI code page (a pupil's folder
// "C:\Schüler\Ампель", a port an adapter's driver names in Cyrillic) open,
// are read and are reported as written.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "box_recorder.h"
#include "comm_device.h"
#include "comm_device_os.h"
#include "profile.h"
#include "serial_comm.h"
#include "temp_dir.h"
#include "wide_text.h"

namespace brindel {
namespace {

using namespace std::string_literals;

// Letters of three scripts, none of them in Western Europe's ANSI code page together.
// Schüler\Ампель
constexpr const char* kFolder = "Sch\xC3\xBCler\\\xD0\x90\xD0\xBC\xD0\xBF\xD0\xB5\xD0\xBB\xD1\x8C";
constexpr const char* kPort = "\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82-\xCE\xB1";                               // Порт-α

// UTF-16 little-endian with its mark: the "Unicode" that Windows' own
// settings-file reader takes on every version.
std::string Utf16File(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (const wchar_t unit : platform::Widen(utf8)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// The start folder, made below the test's own and entered for the test.
class StartFolder {
 public:
  StartFolder() : m_path(m_cwd.Path() / platform::Widen(kFolder)) {
    std::filesystem::create_directories(m_path);
    std::filesystem::current_path(m_path);
  }
  [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
  void Write(const std::string& utf8Name, const std::string& bytes) const {
    std::ofstream(m_path / platform::Widen(utf8Name), std::ios::binary) << bytes;
  }

 private:
  test::TempCwd m_cwd;
  std::filesystem::path m_path;
};

TEST(WideText, ConvertsBothWaysAndNeverFails) {
  // ü, А, … and a road sign beyond the 16-bit range.
  const std::string mixed = "COM13  USB-SERIAL CH340 \xC3\xBC \xD0\x90 \xE2\x80\xA6 \xF0\x9F\x9A\xA6";
  EXPECT_EQ(platform::Narrow(platform::Widen(mixed)), mixed);
  EXPECT_EQ(platform::Widen("\xC3\xBC"), L"\u00FC");
  EXPECT_EQ(platform::Widen(""), L"");
  EXPECT_EQ(platform::Narrow(L""), "");
  // Bytes that are no UTF-8, and a lone surrogate, become U+FFFD.
  EXPECT_EQ(platform::Widen("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(platform::Narrow(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xEF\xBF\xBD" "b");
  // An embedded NUL is text like any other.
  EXPECT_EQ(platform::Widen("a\0b"s), L"a\0b"s);
}

// Kandrel.ini in a start folder beyond the ANSI code page is read, and a port
// it names in such letters reaches the device and the box as written.
TEST(WideText, ASettingsFileInAFolderBeyondTheCodePageNamesAPortBeyondIt) {
  StartFolder folder;
  folder.Write("Kandrel.ini", Utf16File("[Serial]\r\nSerPort="s + kPort + "\r\n"));
  CSerialComm comm;
  comm.m_strPort = "Com4";
  EXPECT_EQ(comm.ReadPortSetting(), kPort);
  // The same file by its whole path.
  EXPECT_EQ(ReadProfileEntry("Serial", "SerPort", 64, folder.Path() / "Kandrel.ini"), kPort);

  test::BoxRecorder boxes;
  comm.SetMessageBoxHost(&boxes);
  EXPECT_FALSE(comm.OpenPort());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].detail, kPort + ": no such device. Is the adapter plugged in? The port is named by "s +
                                       "\"SerPort\" in " + platform::Narrow((folder.Path() / "Kandrel.ini").native()) +
                                       ", which wins over the port chosen in the window.");
}

// The device layer opens such names: a file and a folder there are found
// (and refused as no serial line), where their names in the ANSI code page
// would name nothing.
TEST(WideText, TheDeviceLayerFindsWhatSuchNamesName) {
  StartFolder folder;
  folder.Write("plain.txt", "keep");
  const std::string here = platform::Narrow(folder.Path().native());
  for (const std::string& path : {here, here + "\\plain.txt"}) {
    SCOPED_TRACE(path);
    platform::OpenFailure failure;
    EXPECT_FALSE(platform::OpenDevice(path, &failure));
    EXPECT_EQ(failure.cause, platform::OpenError::NotSerial);
    EXPECT_EQ(failure.devicePath, path);
  }
  platform::OpenFailure missing;
  EXPECT_FALSE(platform::OpenDevice("\\\\.\\"s + kPort, &missing));
  EXPECT_EQ(missing.cause, platform::OpenError::NoDevice);
  // The system's words for an error come through as UTF-8.
  const std::string words = platform::DescribeOsError(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(words.empty());
  EXPECT_EQ(platform::Narrow(platform::Widen(words)), words);
}

}  // namespace
}  // namespace brindel
