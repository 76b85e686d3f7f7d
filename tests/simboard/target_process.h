// Runs the built brindel-target as a child process for a test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brindel::test {

class TargetProcess {
 public:
  // Starts the program with these arguments; standard error goes to a file.
  // With stdinPipe the test holds the write end of a pipe on its standard input.
  explicit TargetProcess(const std::vector<std::string>& args, bool stdinPipe = false);
  ~TargetProcess();  // kills the program if it still runs
  TargetProcess(const TargetProcess&) = delete;
  TargetProcess& operator=(const TargetProcess&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  // The first line of standard output, without its newline; empty on time-out.
  std::string ReadLine(std::chrono::milliseconds wait = std::chrono::seconds(5));
  void Signal(int signal) const;
  void CloseStdin();
  // The exit status, or empty when it is still running after the wait (or died of a signal: -signal).
  std::optional<int> WaitExit(std::chrono::milliseconds wait = std::chrono::seconds(5));
  // Everything written to standard error so far.
  [[nodiscard]] std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int stdinFd_ = -1;
  std::filesystem::path stderrFile_;
  std::string pending_;
  std::optional<int> status_;
};

}  // namespace brindel::test
