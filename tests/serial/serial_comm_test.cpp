#include "serial_comm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "box_recorder.h"
#include "process_stats.h"
#include "pty_peer.h"
#include "temp_dir.h"

namespace brindel {
namespace {

class OpenPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer.Ok()); }
  // A port name, or a long device path reached through "Com4".
  CSerialComm Comm(const std::string& port) {
    CSerialComm comm;
    comm.m_strPort = port.size() > 9 ? "Com4" : port;
    if (port.size() > 9) comm.SetPortOverride(port);
    comm.SetMessageBoxHost(&boxes);
    return comm;
  }
  test::TempCwd cwd;
  test::PtyPeer peer;
  test::BoxRecorder boxes;
};

TEST_F(OpenPortTest, SettingsFileNameWinsOverTheChosenName) {
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + peer.DevName() + "\n");
  CSerialComm comm = Comm("Com5");
  ASSERT_TRUE(comm.OpenPort());
  EXPECT_EQ(comm.m_strPort, "Com5") << "the chosen name stays";
  EXPECT_EQ(comm.DevicePath(), peer.SlavePath());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OpenPortTest, OnceTheSettingIsRemovedTheChosenPortIsOpened) {
  test::PtyPeer chosen;
  ASSERT_TRUE(chosen.Ok());
  const std::string ports = "[Ports]\nCom5=" + chosen.SlavePath() + "\n";
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + peer.DevName() + "\n" + ports);
  CSerialComm comm = Comm("Com5");
  ASSERT_TRUE(comm.OpenPort());
  EXPECT_EQ(comm.DevicePath(), peer.SlavePath()) << "the entry wins";
  platform::CloseHandle(comm.m_hComm);

  cwd.WriteFile("Kandrel.ini", ports);
  ASSERT_TRUE(comm.OpenPort());
  EXPECT_EQ(comm.DevicePath(), chosen.SlavePath()) << "no entry: the chosen port";
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OpenPortTest, EmptySettingFailsWithTheBox) {
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=\n");
  CSerialComm comm = Comm("Com4");
  EXPECT_FALSE(comm.OpenPort());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Com Error");
  EXPECT_FALSE(comm.m_hComm.IsOpen());
}

TEST_F(OpenPortTest, SecondOpenOfTheSameDeviceFailsInThisProcessAndInAnother) {
  CSerialComm first = Comm(peer.SlavePath());
  ASSERT_TRUE(first.OpenPort());
  CSerialComm second = Comm(peer.SlavePath());
  EXPECT_FALSE(second.OpenPort());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].detail.find("in use by another program"), std::string::npos) << boxes.shown[0].detail;
  EXPECT_TRUE(first.m_hComm.IsOpen());

  // Another process (root too: the lock is honoured regardless of TIOCEXCL).
  const pid_t child = ::fork();
  if (child == 0) {
    platform::OpenFailure failure;
    const bool opened = platform::OpenDevice(peer.SlavePath(), &failure).IsOpen();
    ::_exit(!opened && failure.cause == platform::OpenError::InUse ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Released on close: opens again.
  platform::CloseHandle(first.m_hComm);
  EXPECT_TRUE(second.OpenPort());
}

TEST_F(OpenPortTest, NonTerminalsAreRefusedBeforeAnythingIsWritten) {
  const auto file = cwd.Path() / "plain-file";
  cwd.WriteFile("plain-file", "");
  const auto dir = cwd.Path() / "a-dir";
  std::filesystem::create_directory(dir);
  const auto fifo = cwd.Path() / "a-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  for (const std::string& path : {file.string(), dir.string(), fifo.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    platform::OpenFailure failure;
    EXPECT_FALSE(platform::OpenDevice(path, &failure).IsOpen());
    EXPECT_EQ(failure.cause, platform::OpenError::NotSerial);
    EXPECT_EQ(DescribeOpenFailure(failure), path + ": not a serial device.");
  }
  CSerialComm comm = Comm(file.string());
  EXPECT_FALSE(comm.OpenPort());
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(OpenPortTest, FailureSentencesNameTheDeviceAndTheCause) {
  using platform::OpenError;
  struct Case {
    platform::OpenFailure failure;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{OpenError::AccessDenied, EACCES, "/dev/ttyUSB0", "dialout", true},
       "/dev/ttyUSB0: permission denied. Add your user to the group \"dialout\" and log in again for it to take "
       "effect."},
      {{OpenError::AccessDenied, EACCES, "/dev/pts/4", "tty", false, "ann", "crw--w----"},
       "/dev/pts/4: permission denied (owner ann, group tty, mode crw--w----)."},
      {{OpenError::AccessDenied, EACCES, "/locked/ttyS0", ""}, "/locked/ttyS0: permission denied."},
      {{OpenError::Refused, EPERM, "/dev/console", "", false, "", "", "the system console"},
       "/dev/console: not opened. It is the system console, not a board's line."},
      {{OpenError::InUse, EBUSY, "/dev/ttyS3", ""}, "/dev/ttyS3: in use by another program (or already open here)."},
      {{OpenError::NoDevice, ENOENT, "/dev/ttyS3", ""}, "/dev/ttyS3: no such device. Is the adapter plugged in?"},
      {{OpenError::NoDevice, ENOENT, "", ""}, "No port name is set."},
      {{OpenError::NotSerial, ENOTTY, "/dev/null", ""}, "/dev/null: not a serial device."},
      {{OpenError::Other, EIO, "/dev/ttyS3", ""}, "/dev/ttyS3: Input/output error."},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeOpenFailure(c.failure), c.expected);

  platform::OpenFailure missing;
  EXPECT_FALSE(platform::OpenDevice(cwd.Path() / "nothing-here", &missing).IsOpen());
  EXPECT_EQ(missing.cause, OpenError::NoDevice);
}

TEST_F(OpenPortTest, DescriptorsStayFlatOverManyOpenFailAndCloseCycles) {
  const std::size_t before = test::OpenDescriptorCount();
  {
    CSerialComm comm = Comm(peer.SlavePath());
    CSerialComm blocked = Comm(peer.SlavePath());
    CSerialComm missing = Comm("/nonexistent/tty");  // reached through the override
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(comm.OpenPort());
      ASSERT_FALSE(comm.OpenPort());  // same device, already held here
      ASSERT_FALSE(blocked.OpenPort());
      ASSERT_FALSE(missing.OpenPort());
      platform::CloseHandle(comm.m_hComm);
    }
  }
  EXPECT_EQ(test::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace brindel
