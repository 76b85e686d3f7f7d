// brindel --program-board PORT, run as a user runs it: no display needed,
// progress lines and a one-line result, status 0 only for a matching read-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_peer.h"
#include "run_command.h"
#include "target_process.h"
#include "temp_dir.h"

namespace brindel {
namespace {

using test::LastLine;

test::CommandResult RunBrindel(std::vector<std::string> args) {
  args.insert(args.begin(), BRINDEL_PROGRAM);
  return test::RunCommand(args);
}

TEST(ProgramBoardCommand, NoBootloaderIsAFailureNamingThePort) {
  test::TempCwd cwd;
  test::PtyPeer silent;
  ASSERT_TRUE(silent.Ok());
  test::TargetProcess target({"--pty"});  // the simulated board: it talks, but no bootloader
  const std::string targetLine = target.ReadLine();
  ASSERT_FALSE(targetLine.empty()) << target.Stderr();
  struct Case {
    std::vector<std::string> args;
    std::string port;
  };
  const Case cases[] = {
      {{"--demo", "--program-board", "COM4"}, "COM4"},  // the board in the program
      {{"--program-board", silent.SlavePath()}, silent.SlavePath()},
      {{"--program-board", targetLine}, targetLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const test::CommandResult outcome = RunBrindel(c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("Reaching the bootloader at 115200 baud\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Reaching the bootloader at 57600 baud\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Reaching the bootloader at 19200 baud\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(LastLine(outcome.output).rfind("No bootloader answered on " + c.port + " at 115200, 57600 or 19200 baud.", 0),
              0u)
        << outcome.output;
  }
}

TEST(ProgramBoardCommand, AMissingPortIsAFailureNamingIt) {
  test::TempCwd cwd;
  const test::CommandResult outcome = RunBrindel({"--program-board", "ttyBRINDEL-none"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(LastLine(outcome.output).find("/dev/ttyBRINDEL-none: no such device"), std::string::npos) << outcome.output;
}

}  // namespace
}  // namespace brindel
