/*
 * Builds a terminal that belongs to another session and lets a test watch it. The constructor
 * opens the master, forks a child that takes the slave as its controlling terminal, and polls
 * /proc until that has happened; only then does it open the test's own slave descriptor. Ok()
 * needs both the child and that descriptor, and the destructor kills and reaps the child.
 */
#include "session_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace brindel::test {
namespace {

// The name /proc gives the process, and whether it has a controlling terminal.
bool HasTerminalAs(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The process name stands in parentheses and may itself hold spaces or a ')', so the fields are
  // read from after the last one.
  const auto close = line.rfind(')');
  if (close == std::string::npos || line.find('(' + name + ')') == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  long long ppid = 0, pgrp = 0, session = 0, tty = 0;
  rest >> state >> ppid >> pgrp >> session >> tty;
  // A session id equal to the pid means the process leads its own session; a tty of 0 means no
  // controlling terminal.
  return session == pid && tty != 0;
}

}  // namespace

SessionTerminal::SessionTerminal() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    if (master >= 0) ::close(master);
    return;
  }
  master_ = platform::CommHandle::Adopt(master);
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    ADD_FAILURE() << "ptsname failed";
    return;
  }
  slavePath_ = name;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  // Taken before the fork: if the parent dies before the child has asked for its death signal,
  // getppid() no longer matches and the child exits.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::setsid();
    const int tty = ::open(name, O_RDWR);  // no O_NOCTTY: it becomes this session's terminal
    if (tty < 0) ::_exit(1);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(1);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waiting for the name "sleep" as well means the child is past exec, not merely past opening the
  // slave.
  while (!HasTerminalAs(pid_, "sleep") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!HasTerminalAs(pid_, "sleep")) {
    ADD_FAILURE() << "the session never took " << slavePath_ << " as its terminal";
    return;
  }
  // O_NOCTTY keeps the test process from taking this terminal as its own.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) {
    ADD_FAILURE() << "cannot open " << slavePath_;
    return;
  }
  slave_ = platform::CommHandle::Adopt(slave);
}

SessionTerminal::~SessionTerminal() {
  // The guard matters: kill with a pid of -1 would signal every process it may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

termios SessionTerminal::Settings() const {
  termios tio{};
  ::tcgetattr(slave_.Native(), &tio);
  return tio;
}

std::vector<std::uint8_t> SessionTerminal::Written() const {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[512];
  for (;;) {
    // The master is non-blocking, so the loop ends when nothing is left. Reading consumes the
    // bytes, so a second call returns only what came after the first.
    const ssize_t got = ::read(master_.Native(), buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

}  // namespace brindel::test
