// The failure box's reason line tells the truth about the name it tried:
// where the name came from, and what that name is.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "box_recorder.h"
#include "serial_comm.h"
#include "temp_dir.h"

namespace brindel {
namespace {

TEST(OpenFailureWords, NameTheSettingsFileAndWhatTheNameIs) {
#ifdef _WIN32
  const std::string missingAsWritten = "com77";  // the user's own spelling
#else
  const std::string missingAsWritten = "/dev/ttyS76";
#endif
  const struct {
    const char* name;
    std::optional<std::string> serPort;  // none: no settings file
    std::string chosen;                  // the window's choice
    std::string reasonStart;
    bool namesTheFile;
  } cases[] = {
      {"a file in the start folder, from the settings file", "x.txt", "Com4", "x.txt: not a serial device.", true},
      {"the start folder itself", ".", "Com4", ".: not a serial device.", true},
      {"a sub-folder", "sub", "Com4", "sub: not a serial device.", true},
      {"a file in the start folder, chosen in the window", std::nullopt, "x.txt", "x.txt: not a serial device.",
       false},
      {"a missing port keeps the user's spelling", "com77", "Com4", missingAsWritten + ": no such device.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCwd cwd;
    cwd.WriteFile("x.txt", "");
    std::filesystem::create_directory(cwd.Path() / "sub");
    if (c.serPort) cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + *c.serPort + "\n");
    test::BoxRecorder boxes;
    CSerialComm comm;
    comm.m_strPort = c.chosen;
    comm.SetMessageBoxHost(&boxes);
    EXPECT_FALSE(comm.OpenPort());
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string& detail = boxes.shown[0].detail;
    EXPECT_EQ(detail.rfind(c.reasonStart, 0), 0u) << detail;
    const std::string file = std::filesystem::absolute("Kandrel.ini").string();
    EXPECT_EQ(detail.find("\"SerPort\" in " + file) != std::string::npos, c.namesTheFile) << detail;
    EXPECT_EQ(detail.find("longer than"), std::string::npos) << "no value here was cut: " << detail;
    EXPECT_EQ(std::filesystem::file_size(cwd.Path() / "x.txt"), 0u) << "nothing was written to the file";
  }
}

// A SerPort value longer than nine characters is cut, as the platform's
// profile reader cuts it into its buffer; the box names the whole value and
// what was tried in its place, and how to name a long port.
TEST(OpenFailureWords, ACutSettingsValueIsNamedWholeBesideWhatWasTried) {
#ifdef _WIN32
  const std::string whole = "COM1234567890";
  const std::string tried = "COM123456";
  const std::string reason = "COM123456: no such device.";
#else
  const std::string whole = "/dev/pts/10";  // the folder /dev/pts/ is what is left
  const std::string tried = "/dev/pts/";
  const std::string reason = "/dev/pts/: not a serial device.";
#endif
  test::TempCwd cwd;
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + whole + "\n");
  test::BoxRecorder boxes;
  CSerialComm comm;
  comm.SetMessageBoxHost(&boxes);
  EXPECT_FALSE(comm.OpenPort());
  ASSERT_EQ(boxes.shown.size(), 1u);
  const std::string& detail = boxes.shown[0].detail;
  EXPECT_EQ(detail.rfind(reason, 0), 0u) << detail;
  const std::string file = std::filesystem::absolute("Kandrel.ini").string();
  EXPECT_NE(detail.find("SerPort=" + whole + " in " + file + " is longer than the 9 characters Brindel takes from it, "
                        "so it tried \"" + tried + "\" instead. For a longer name, map a COM name to it in [Ports] "
                        "(Com9=" + whole + ") and write SerPort=Com9."),
            std::string::npos)
      << detail;
  // Nine characters are taken whole and draw no such note.
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + tried + "\n");
  EXPECT_FALSE(comm.OpenPort());
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].detail.find("longer than"), std::string::npos) << boxes.shown[1].detail;
}

}  // namespace
}  // namespace brindel
