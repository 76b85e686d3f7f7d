// The Windows comm layer on what Wine can give it without hardware: files,
// folders and character devices that are no serial port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "box_recorder.h"
#include "comm_device.h"
#include "comm_device_os.h"
#include "serial_comm.h"
#include "temp_dir.h"

namespace brindel {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WindowsCommDevice, AFileNamedLikeThePortIsNeverOpened) {
  test::TempCwd cwd;
  cwd.WriteFile("Com12", "");
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=Com12\n");
  CSerialComm comm;
  test::BoxRecorder boxes;
  comm.SetMessageBoxHost(&boxes);
  comm.m_strPort = "Com4";
  EXPECT_FALSE(comm.OpenPort());
  EXPECT_FALSE(comm.m_hComm);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kOpenErrorText);
  EXPECT_EQ(boxes.shown[0].detail, "Com12: no such device. Is the adapter plugged in? The port is named by "
                                   "\"SerPort\" in " + (cwd.Path() / "Kandrel.ini").string() +
                                   ", which wins over the port chosen in the window.");
  EXPECT_EQ(ReadAll(cwd.Path() / "Com12"), "");
}

// The box gives the true reason, and names the port as the user wrote it
// ("com77" stays "com77"; the window's "Com4" as its list shows it, "COM4"),
// never the device path made of it.
TEST(WindowsCommDevice, TheBoxGivesTheTrueReasonAndTheUsersName) {
  test::TempCwd cwd;
  cwd.WriteFile("plain.txt", "keep");
  std::filesystem::create_directory(cwd.Path() / "folder");
  struct Case {
    const char* name;
    std::string port;    // as picked or written in SerPort
    std::string detail;  // the box's secondary text
  };
  const std::vector<Case> cases = {
      {"a port that is not there", "com77", "com77: no such device. Is the adapter plugged in?"},
      {"the same, written the way Windows also takes", "COM77:", "COM77: no such device. Is the adapter plugged in?"},
      {"the console", "CON", "CON: not opened. It is the console, not a board's line."},
      {"the console's input", "conin$", "conin$: not opened. It is the console, not a board's line."},
      {"the NUL device", "NUL", "NUL: not a serial device."},
      // At most 9 characters are taken from a name: a drive's top folder.
      {"a folder", "C:\\", "C:\\: not a serial device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSerialComm comm;
    test::BoxRecorder boxes;
    comm.SetMessageBoxHost(&boxes);
    comm.m_strPort = "Com4";
    cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + c.port + "\n");
    EXPECT_FALSE(comm.OpenPort());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].detail, c.detail + " The port is named by \"SerPort\" in " +
                                         (cwd.Path() / "Kandrel.ini").string() +
                                         ", which wins over the port chosen in the window.");
  }
  // The window's own name, as its list shows it.
  std::filesystem::remove(cwd.Path() / "Kandrel.ini");
  CSerialComm comm;
  test::BoxRecorder boxes;
  comm.SetMessageBoxHost(&boxes);
  comm.m_strPort = "Com77";
  EXPECT_FALSE(comm.OpenPort());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].detail, "COM77: no such device. Is the adapter plugged in?");
  // A file, by its whole path: refused before anything is written to it.
  platform::OpenFailure failure;
  EXPECT_FALSE(platform::OpenDevice((cwd.Path() / "plain.txt").string(), &failure));
  EXPECT_EQ(failure.cause, platform::OpenError::NotSerial);
  EXPECT_FALSE(platform::OpenDevice((cwd.Path() / "folder").string(), &failure));
  EXPECT_EQ(failure.cause, platform::OpenError::NotSerial);
  EXPECT_EQ(ReadAll(cwd.Path() / "plain.txt"), "keep");
}

// What the usual USB-serial drivers answer a read with once their adapter has
// been pulled counts as gone, so the port is dropped and reopened when it is
// back; errors of a live line do not.
TEST(WindowsCommDevice, ThePulledAdapterErrorsOfTheUsualDriversMeanGone) {
  struct Case {
    DWORD error;
    const char* who;
    bool gone;
  };
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, "FTDI, CH340", true},
      {ERROR_BAD_COMMAND, "usbser.sys, CP210x", true},
      {ERROR_GEN_FAILURE, "usbser.sys, CH340", true},
      {ERROR_DEVICE_NOT_CONNECTED, "CP210x, usbser.sys", true},
      {ERROR_INVALID_HANDLE, "a handle the driver let go", true},
      {ERROR_IO_DEVICE, "an I/O device error", true},
      {ERROR_DEVICE_REMOVED, "the system", true},
      {433, "the system (ERROR_NO_SUCH_DEVICE)", true},
      {ERROR_DEV_NOT_EXIST, "the system", true},
      {ERROR_FILE_NOT_FOUND, "the system", true},
      {ERROR_SUCCESS, "none", false},
      {ERROR_INVALID_PARAMETER, "a call the driver does not take", false},
      {ERROR_NOT_ENOUGH_MEMORY, "a passing shortage", false},
      {ERROR_TIMEOUT, "a wait that ran out", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::device::MeansDeviceGone(c.error), c.gone) << "error " << c.error << " (" << c.who << ")";
  }
}

// A read on a handle that no longer leads anywhere is a hang-up, not a
// failed read: the port is dropped and tried again.
TEST(WindowsCommDevice, AReadOnAHandleThatLeadsNowhereIsAHangUp) {
  // A handle value that no process is ever given (handles are multiples of 4).
  platform::CommHandle stale = platform::CommHandle::Adopt(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7ffffff1)));
  std::uint8_t byte = 0;
  const platform::ReadResult result = platform::ReadFile(stale, std::span<std::uint8_t>(&byte, 1));
  EXPECT_TRUE(result.hungUp);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.count, 0u);
}

}  // namespace
}  // namespace brindel
