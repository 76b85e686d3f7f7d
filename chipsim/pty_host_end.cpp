/*
 * Reads, writes and waits on the pseudo-terminal's master without letting a read or write block
 * the simulation. WaitUntil tells its caller what ended the wait, and Take then fetches the bytes.
 */
#include "pty_host_end.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace brindel::chipsim {

// The termios speeds are codes, not rates, so a table translates them. B0, a speed not listed and
// a failed tcgetattr all give 0.
int LineBaud(int fd) {
  struct Speed {
    speed_t code;
    int baud;
  };
  static constexpr Speed kSpeeds[] = {
      {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
      {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
      {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
  };
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return 0;
  const speed_t code = ::cfgetospeed(&settings);
  for (const Speed& speed : kSpeeds) {
    if (speed.code == code) return speed.baud;
  }
  return 0;
}

// UartBridge calls Take until it returns 0; on a blocking descriptor that last read would stall
// the chip.
PtyHostEnd::PtyHostEnd(platform::CommHandle master) : master_(std::move(master)) {
  const int fd = master_.Native();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::size_t PtyHostEnd::Take(std::span<std::uint8_t> buffer) {
  // Nothing now, or a hang-up, which the kept slave end rules out: nothing.
  const ssize_t got = ::read(Fd(), buffer.data(), buffer.size());
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool PtyHostEnd::Give(std::span<const std::uint8_t> bytes) {
  const ssize_t put = ::write(Fd(), bytes.data(), bytes.size());
  // A short write counts as a full buffer too: 40 of 62 bytes taken returns false, and the other
  // 22 are not retried.
  if (put == static_cast<ssize_t>(bytes.size())) return true;
  // A full buffer is a program that does not read; other errors are not.
  return put < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
}

HostEnd::Woken PtyHostEnd::WaitUntil(std::chrono::steady_clock::time_point due) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - std::chrono::steady_clock::now());
  // A time already past becomes a zero timeout, so ppoll looks once and returns.
  const auto ns = left.count() > 0 ? left.count() : 0;
  const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // While resetsFd_ is -1, ppoll ignores its entry.
  pollfd watched[2] = {{Fd(), POLLIN, 0}, {resetsFd_, POLLIN, 0}};
  const int ready = ::ppoll(watched, 2, &timeout, nullptr);
  Woken woken;
  if (ready > 0) {
    woken.bytes = (watched[0].revents & POLLIN) != 0;
    woken.resetSource = (watched[1].revents & POLLIN) != 0;
  }
  // A signal is no failure: RealTimeRunner's loop then checks its stop flag and waits again.
  woken.failed = ready < 0 && errno != EINTR;
  return woken;
}

}  // namespace brindel::chipsim
