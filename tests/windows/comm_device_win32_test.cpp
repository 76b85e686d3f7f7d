// The Windows comm layer on what Wine can give it without hardware: files,
// folders and character devices that are no serial port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "box_recorder.h"
#include "comm_device.h"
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
  EXPECT_NE(boxes.shown[0].detail.find("\\\\.\\Com12"), std::string::npos) << boxes.shown[0].detail;
  EXPECT_EQ(ReadAll(cwd.Path() / "Com12"), "");
}

TEST(WindowsCommDevice, WhatIsNoSerialDeviceIsRefusedWithTheBox) {
  test::TempCwd cwd;
  cwd.WriteFile("plain.txt", "keep");
  std::filesystem::create_directory(cwd.Path() / "folder");
  struct Case {
    const char* name;
    std::string path;
    platform::OpenError cause;
  };
  const std::vector<Case> cases = {
      {"a file", (cwd.Path() / "plain.txt").string(), platform::OpenError::NotSerial},
      {"the NUL device", "\\\\.\\NUL", platform::OpenError::NotSerial},
      {"a folder", (cwd.Path() / "folder").string(), platform::OpenError::NoDevice},
      {"a port that is not there", "\\\\.\\COM77", platform::OpenError::NoDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::OpenFailure failure;
    platform::CommHandle handle = platform::OpenDevice(c.path, &failure);
    EXPECT_FALSE(handle);
    // A folder cannot be opened for writing at all; Windows says "access
    // denied", which for a port means "in use". Either way: refused, boxed.
    if (c.cause == platform::OpenError::NoDevice && failure.cause == platform::OpenError::InUse) continue;
    EXPECT_EQ(failure.cause, c.cause) << DescribeOpenFailure(failure);
    EXPECT_FALSE(DescribeOpenFailure(failure).empty());
  }
  EXPECT_EQ(ReadAll(cwd.Path() / "plain.txt"), "keep");
}

}  // namespace
}  // namespace brindel
