// The real brindel program, run as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace brindel {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// An environment without any display, so only what the arguments ask for can work.
QProcessEnvironment HeadlessEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  return env;
}

Outcome RunBrindel(const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(BRINDEL_PROGRAM), args);
  Outcome outcome;
  if (!process.waitForFinished(15000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "brindel did not end by itself";
    return outcome;
  }
  outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  return outcome;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(BrindelProgram, OptionsPrintAndExitWithoutADisplay) {
  struct Case {
    QStringList args;
    int status;
    std::string outStart;  // stdout begins with this
    std::string errLine;   // stderr's first line, exactly
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: brindel", ""},
      {{"-h", "--demo"}, 0, "Usage: brindel", ""},
      {{"--version"}, 0, "brindel 1.0.0.1\n", ""},
      {{"--bogus"}, 2, "", "brindel: unknown option '--bogus'"},
      {{"--demo", "COM4"}, 2, "", "brindel: unexpected argument 'COM4'"},
      {{"-platform"}, 2, "", "brindel: option '-platform' needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome outcome = RunBrindel(c.args, HeadlessEnvironment());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out.rfind(c.outStart, 0), 0u) << outcome.out;
    if (c.outStart == "brindel 1.0.0.1\n") {
      EXPECT_EQ(outcome.out, c.outStart);
    }
    EXPECT_EQ(FirstLine(outcome.err), c.errLine);
    // A bad line is followed by the usage, on standard error.
    if (c.status == 2) {
      EXPECT_NE(outcome.err.find("\nUsage: brindel"), std::string::npos) << outcome.err;
    }
  }
}

TEST(BrindelProgram, WithoutADisplaySaysSoInOneLine) {
  test::TempCwd cwd;
  for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("--demo")}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome outcome = RunBrindel(args, HeadlessEnvironment());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("brindel: no display found", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("xvfb-run -a brindel"), std::string::npos) << outcome.err;
    // --demo starts no board before it knows a window can be shown.
    EXPECT_EQ(outcome.err.find("demo board"), std::string::npos) << outcome.err;
  }
}

// The demo board lives inside the program: --demo starts no other program.
TEST(BrindelProgram, DemoStartsNoOtherProgram) {
  test::TempCwd cwd;
  QProcessEnvironment env = HeadlessEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess brindel;
  brindel.setProcessEnvironment(env);
  brindel.setProcessChannelMode(QProcess::ForwardedChannels);
  brindel.start(QStringLiteral(BRINDEL_PROGRAM), {QStringLiteral("--demo")});
  ASSERT_TRUE(brindel.waitForStarted());
  const auto pid = static_cast<pid_t>(brindel.processId());
  EXPECT_FALSE(brindel.waitForFinished(1000)) << "the window did not stay up";
  EXPECT_TRUE(test::ChildrenNamed(pid, "brindel-target").empty());
  brindel.kill();
  brindel.waitForFinished(5000);
}

}  // namespace
}  // namespace brindel

int main(int argc, char** argv) {
  // Orphaned grandchildren come to us rather than to an init that may never
  // reap them, so no zombie outlives the test.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
