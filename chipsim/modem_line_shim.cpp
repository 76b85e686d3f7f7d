// Modem lines for a simulated board's pseudo-terminal, preloaded into the
// program that talks to it (LD_PRELOAD: avrdude, brindel, Wine):
//
//   BRINDEL_MODEM_LINES=DIR LD_PRELOAD=libbrindel_modem_lines.so avrdude ...
//
// A pseudo-terminal has no DTR or RTS: the kernel refuses TIOCMGET, TIOCMBIS,
// TIOCMBIC and TIOCMSET on it. This library's ioctl answers those four for a
// descriptor open on the slave of a board that the simulator serves under DIR
// (modem_line_protocol.h), by asking the simulator, which keeps the lines'
// state; every other descriptor and request goes to the C library's ioctl
// untouched. glibc on x86-64 has no other name for ioctl (no time64 alias),
// and the termios calls never touch the modem lines on Linux, except a speed
// of B0 (a hang-up), which no client of the board uses.
//
// Plain C library calls only: it is loaded into foreign programs, and into
// sanitized ones too, unsanitized itself.
#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <dlfcn.h>

#include "modem_line_protocol.h"

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

IoctlFunction RealIoctl() {
  static IoctlFunction real = reinterpret_cast<IoctlFunction>(::dlsym(RTLD_NEXT, "ioctl"));
  return real;
}

// How long a call waits for the simulator: it answers within a millisecond
// unless it is stopped.
constexpr int kAnswerWaitMs = 2000;

const char* OperationOf(unsigned long request) {
  switch (request) {
    case TIOCMGET: return "get";
    case TIOCMBIS: return "bis";
    case TIOCMBIC: return "bic";
    case TIOCMSET: return "set";
    default: return nullptr;
  }
}

// The simulator's socket for the slave the descriptor is open on; false for
// any other descriptor, or when no directory is named.
bool SocketFor(int fd, sockaddr_un* address) {
  const char* dir = ::getenv(brindel::chipsim::kModemLinesEnv);
  if (dir == nullptr || *dir == '\0') return false;
  char link[64];
  char target[128];
  ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* const pts = "/dev/pts/";
  if (::strncmp(target, pts, ::strlen(pts)) != 0) return false;
  const char* number = target + ::strlen(pts);
  if (*number == '\0' || ::strspn(number, "0123456789") != ::strlen(number)) return false;
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  const int written = ::snprintf(address->sun_path, sizeof address->sun_path, "%s/%s%s", dir,
                                 brindel::chipsim::kModemSocketPrefix, number);
  return written > 0 && static_cast<size_t>(written) < sizeof address->sun_path;
}

enum class Outcome { NotOurs, Answered, NoAnswer };

// One request and its answer; NotOurs when no simulator listens there.
Outcome Ask(const sockaddr_un& server, const char* operation, int bits, int* answer) {
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return Outcome::NotOurs;
  // An address of the kernel's choosing (Linux's autobind), for the answer.
  sockaddr_un self{};
  self.sun_family = AF_UNIX;
  Outcome outcome = Outcome::NoAnswer;
  char message[brindel::chipsim::kModemMessageMax];
  const int length = ::snprintf(message, sizeof message, "%s %d", operation, bits);
  if (::bind(sock, reinterpret_cast<const sockaddr*>(&self), sizeof(sa_family_t)) != 0 ||
      ::sendto(sock, message, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&server),
               sizeof server) != length) {
    outcome = Outcome::NotOurs;  // no such socket, or nobody reads it any more
  } else {
    pollfd entry{sock, POLLIN, 0};
    if (::poll(&entry, 1, kAnswerWaitMs) == 1) {
      char reply[brindel::chipsim::kModemMessageMax + 1];
      const ssize_t got = ::recv(sock, reply, sizeof reply - 1, 0);
      if (got > 0) {
        reply[got] = '\0';
        char* end = nullptr;
        const long value = ::strtol(reply, &end, 10);
        if (end != reply) {
          *answer = static_cast<int>(value);
          outcome = Outcome::Answered;
        }
      }
    }
  }
  ::close(sock);
  return outcome;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);  // every request takes one word at most
  va_end(args);

  const IoctlFunction real = RealIoctl();
  const char* operation = OperationOf(request);
  sockaddr_un server{};
  const int savedErrno = errno;
  if (operation == nullptr || argument == nullptr || !SocketFor(fd, &server)) {
    errno = savedErrno;
    return real(fd, request, argument);
  }
  int* bits = static_cast<int*>(argument);
  int lines = 0;
  switch (Ask(server, operation, request == TIOCMGET ? 0 : *bits, &lines)) {
    case Outcome::NotOurs:
      errno = savedErrno;
      return real(fd, request, argument);
    case Outcome::NoAnswer:
      errno = EIO;
      return -1;
    case Outcome::Answered:
      break;
  }
  if (request == TIOCMGET) *bits = lines;
  errno = savedErrno;
  return 0;
}
