// The --demo child process, against small stand-in boards written as shell
// scripts, so that each way a child can misbehave is shown.
#include "demo_board.h"

#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>

namespace brindel {
namespace {

bool ProcessGone(qint64 pid) { return test::ProcessGone(static_cast<pid_t>(pid)); }

class DemoBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brindel-demo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  QString Script(const std::string& name, const std::string& body) {
    const auto path = m_dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return QString::fromStdString(path.string());
  }

  std::filesystem::path m_dir;
};

TEST_F(DemoBoardTest, StartFailsCleanlyWhenTheBoardDoesNotNameAPort) {
  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  };
  const Case cases[] = {
      {"exits", "exit 3", "ended before naming its port"},
      {"relative", "echo pts/7; exec sleep 30", "named no usable port"},
      {"silent", "exec sleep 30", "did not name its port in time"},
      {"partial", "printf /dev/pts/7; exec sleep 30", "did not name its port in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDemoBoard board(Script(c.name, c.body));
    QString error;
    EXPECT_FALSE(board.Start(&error, 700));
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    EXPECT_TRUE(board.DevicePath().empty());
    EXPECT_FALSE(board.IsRunning());  // no child left behind by a failed start
  }
}

TEST_F(DemoBoardTest, MissingProgramIsReported) {
  CDemoBoard noName{QString()};
  QString error;
  EXPECT_FALSE(noName.Start(&error, 500));
  EXPECT_TRUE(error.contains(QString::fromLatin1(kTargetProgramName))) << error.toStdString();

  CDemoBoard absent(QString::fromStdString((m_dir / "absent").string()));
  EXPECT_FALSE(absent.Start(&error, 500));
  EXPECT_TRUE(error.contains(QStringLiteral("absent"))) << error.toStdString();
}

TEST_F(DemoBoardTest, TakesThePathAndPassesTheExitOnEndOfInputFlag) {
  // Records its arguments, names a port, and ignoring TERM, notes the end of
  // its input: the note shows that end of input alone ended it.
  const auto argsFile = m_dir / "args";
  const auto eofFile = m_dir / "eof";
  CDemoBoard board(Script("good", "trap '' TERM; echo \"$@\" > '" + argsFile.string() +
                                      "'; echo '  /dev/pts/42  '; cat > /dev/null; echo eof > '" +
                                      eofFile.string() + "'"));
  QString error;
  ASSERT_TRUE(board.Start(&error, 3000)) << error.toStdString();
  EXPECT_EQ(board.DevicePath(), "/dev/pts/42");
  const qint64 pid = board.ProcessId();

  std::ifstream args(argsFile);
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "--pty --exit-on-stdin-eof");

  board.Stop();
  EXPECT_TRUE(ProcessGone(pid));
  EXPECT_TRUE(std::filesystem::exists(eofFile));
}

TEST_F(DemoBoardTest, StopKillsABoardThatIgnoresEndOfInputAndTerm) {
  CDemoBoard board(Script("stubborn", "trap '' TERM; echo /dev/pts/9; while :; do sleep 0.1; done"));
  QString error;
  ASSERT_TRUE(board.Start(&error, 3000)) << error.toStdString();
  const qint64 pid = board.ProcessId();
  ASSERT_FALSE(ProcessGone(pid));
  board.Stop();
  EXPECT_FALSE(board.IsRunning());
  EXPECT_TRUE(ProcessGone(pid));
}

}  // namespace
}  // namespace brindel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
