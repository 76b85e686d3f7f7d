#include "target_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace brindel::test {

TargetProcess::TargetProcess(const std::vector<std::string>& args, bool stdinPipe) {
  char stderrTemplate[] = "/tmp/brindel-target-stderr-XXXXXX";
  const int stderrFd = ::mkstemp(stderrTemplate);
  if (stderrFd < 0) return;
  stderrFile_ = stderrTemplate;

  int out[2];
  int in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (stdinPipe && ::pipe2(in, O_CLOEXEC) != 0) return;

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (stdinPipe) {
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);

  std::vector<std::string> argvStrings{BRINDEL_TARGET_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, BRINDEL_TARGET_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  ::posix_spawn_file_actions_destroy(&actions);

  ::close(out[1]);
  ::close(stderrFd);
  stdoutFd_ = out[0];
  if (stdinPipe) {
    ::close(in[0]);
    stdinFd_ = in[1];
  }
}

TargetProcess::~TargetProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
  CloseStdin();
  if (!stderrFile_.empty()) std::filesystem::remove(stderrFile_);
}

std::string TargetProcess::ReadLine(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stdoutFd_ < 0) return {};
    pollfd entry{stdoutFd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(stdoutFd_, buffer, sizeof buffer);
    if (got <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void TargetProcess::Signal(int signal) const {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

void TargetProcess::CloseStdin() {
  if (stdinFd_ >= 0) ::close(stdinFd_);
  stdinFd_ = -1;
}

std::optional<int> TargetProcess::WaitExit(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!status_ && pid_ > 0) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::string TargetProcess::Stderr() const {
  std::ifstream file(stderrFile_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace brindel::test
