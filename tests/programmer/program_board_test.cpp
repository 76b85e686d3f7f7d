// brindel --program-board PORT, run as a user runs it: no display needed,
// progress lines and a one-line result, status 0 only for a matching read-back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "pty_peer.h"
#include "temp_dir.h"

namespace brindel {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs brindel with the arguments and no display, standard output captured.
Outcome RunBrindel(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    std::vector<char*> argv{const_cast<char*>(BRINDEL_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(BRINDEL_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  for (;;) {
    pollfd entry{pipeFds[0], POLLIN, 0};
    if (::poll(&entry, 1, 200) > 0) {
      const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      outcome.out.append(buffer, static_cast<std::size_t>(got));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "brindel --program-board did not end by itself";
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string LastLine(const std::string& text) {
  const std::string trimmed = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  return trimmed.substr(trimmed.rfind('\n') + 1);
}

TEST(ProgramBoardCommand, NoBootloaderIsAFailureNamingThePort) {
  test::TempCwd cwd;
  test::PtyPeer silent;
  ASSERT_TRUE(silent.Ok());
  struct Case {
    std::vector<std::string> args;
    std::string port;
  };
  const Case cases[] = {
      {{"--demo", "--program-board", "COM4"}, "COM4"},  // the board in the program has no bootloader
      {{"--program-board", silent.SlavePath()}, silent.SlavePath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const Outcome outcome = RunBrindel(c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("Reaching the bootloader at 115200 baud\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Reaching the bootloader at 57600 baud\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(LastLine(outcome.out).rfind("No bootloader answered on " + c.port + " at 115200 or 57600 baud.", 0), 0u)
        << outcome.out;
  }
}

TEST(ProgramBoardCommand, AMissingPortIsAFailureNamingIt) {
  test::TempCwd cwd;
  const Outcome outcome = RunBrindel({"--program-board", "ttyBRINDEL-none"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(LastLine(outcome.out).find("/dev/ttyBRINDEL-none: no such device"), std::string::npos) << outcome.out;
}

}  // namespace
}  // namespace brindel
