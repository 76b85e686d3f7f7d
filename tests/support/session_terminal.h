// Someone else's terminal, as the user's shell has one: a pseudo-terminal
// that is the controlling terminal of a running session (a child process,
// "sleep", that made a session of its own and opened the slave). The test
// keeps the master, so it can see what reaches the terminal, and one slave
// descriptor of its own, so it can compare the terminal's settings.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "comm_device.h"

namespace brindel::test {

class SessionTerminal {
 public:
  SessionTerminal();  // fails the current test (ADD_FAILURE) when it cannot be set up
  ~SessionTerminal();
  SessionTerminal(const SessionTerminal&) = delete;
  SessionTerminal& operator=(const SessionTerminal&) = delete;

  [[nodiscard]] bool Ok() const { return pid_ > 0 && slave_.IsOpen(); }
  [[nodiscard]] pid_t Pid() const { return pid_; }
  [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }
  // A descriptor of this process on the terminal (for /proc/self/fd/N).
  [[nodiscard]] int SlaveFd() const { return slave_.Native(); }
  // The terminal's settings now.
  [[nodiscard]] termios Settings() const;
  // Whatever has been written to the terminal so far (what its user would see).
  std::vector<std::uint8_t> Written() const;

 private:
  platform::CommHandle master_;
  platform::CommHandle slave_;
  std::string slavePath_;
  pid_t pid_ = -1;
};

// Field by field equality of two terminal settings.
bool SameSettings(const termios& a, const termios& b);

}  // namespace brindel::test
