// POSIX implementation of the comm layer: termios, flock, poll.
#include "comm_device.h"
#include "comm_device_os.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <optional>
#include <utility>

#include "terminal_guard_posix.h"

namespace brindel::platform {

struct SavedLineState {
  termios settings{};
};

void SavedLineStateDeleter::operator()(SavedLineState* state) const noexcept {
  std::default_delete<SavedLineState>{}(state);
}

namespace {

using Clock = std::chrono::steady_clock;

speed_t ToSpeed(std::uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

std::uint32_t FromSpeed(speed_t speed) {
  switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}

tcflag_t ToCharSize(std::uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

std::string GroupName(gid_t gid) {
  // getgrgid_r keeps this safe to call from any thread.
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(gid);
}

std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(uid);
}

// The type letter and permission bits as "ls -l" writes them: "crw-rw----".
std::string ModeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISBLK(mode) ? "b" : S_ISFIFO(mode) ? "p" : "-";
  constexpr mode_t kBits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
  constexpr char kLetters[] = "rwxrwxrwx";
  for (std::size_t i = 0; i < 9; ++i) text += (mode & kBits[i]) != 0 ? kLetters[i] : '-';
  return text;
}

// Permission denied: who owns the device and how, and whether joining its
// group would help. It helps only when the group may read and write, the user
// is not the owner (the owner's bits would rule), and the group is not root's.
void DescribeAccess(const struct stat& info, OpenFailure& failure) {
  failure.deviceOwner = UserName(info.st_uid);
  failure.deviceGroup = GroupName(info.st_gid);
  failure.deviceMode = ModeText(info.st_mode);
  failure.groupGrantsAccess = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) &&
                              info.st_uid != ::geteuid() && info.st_gid != 0;
}

OpenError ClassifyOpenErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return OpenError::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK: return OpenError::InUse;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: return OpenError::NoDevice;
    case EISDIR: return OpenError::NotSerial;
    default: return OpenError::Other;
  }
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool CommHandle::DeviceIsOpen() const noexcept { return native_ >= 0; }

void CommHandle::ReleaseDevice() noexcept {
  if (native_ < 0) return;
  // The device goes back as it was found, as well-behaved serial programs
  // leave it. TCSANOW: waiting for output to drain could hang on a stalled line.
  // DTR and RTS stay dropped: open() had raised them before they could be
  // saved, and raising DTR again pulls an Uno's reset low through its
  // auto-reset capacitor, so STOP would restart the board. Dropping them
  // (here, and the kernel's hang-up on the last close) gives no reset edge.
  if (saved_) {
    ::tcsetattr(native_, TCSANOW, &saved_->settings);
    saved_.reset();
  }
  // The exclusive mode outlives this descriptor while any other one is open
  // (a pseudo-terminal's keeper): clear it so the next open is not refused.
  if (exclusive_) ::ioctl(native_, TIOCNXCL);
  ::close(native_);  // also drops the flock
  native_ = InvalidNative();
  exclusive_ = false;
}

CommHandle OpenDevice(const std::string& devicePath, OpenFailure* failure) {
  auto fail = [&](OpenError cause, int error) {
    if (failure != nullptr) {
      failure->cause = cause;
      failure->osError = error;
      failure->devicePath = devicePath;
    }
    return CommHandle{};
  };
  // A terminal that is not a board's line is refused: the fixed numbers before
  // the open (opening the multiplexer would make a terminal), and everything,
  // sessions' terminals included, by what was opened, whatever path led there.
  auto refused = [&](std::string why) {
    if (!why.empty() && failure != nullptr) failure->refusal = why;
    return !why.empty();
  };

  if (devicePath.empty()) return fail(OpenError::NoDevice, ENOENT);

  struct stat before{};
  if (::stat(devicePath.c_str(), &before) == 0) {
    // Not even opened: opening the multiplexer makes a terminal, and a FIFO
    // or a file is no serial device however its permissions read.
    if (!S_ISCHR(before.st_mode)) return fail(OpenError::NotSerial, ENOTTY);
    if (refused(FixedTerminalRefusal(before.st_rdev))) return fail(OpenError::Refused, EPERM);
  }

  // O_NONBLOCK: a device waiting for carrier must not hang the open; reads and
  // writes wait with poll under the handle's time-outs instead.
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    CommHandle none = fail(ClassifyOpenErrno(error), error);
    struct stat info{};
    if (error == EACCES && failure != nullptr && ::stat(devicePath.c_str(), &info) == 0) DescribeAccess(info, *failure);
    return none;
  }
  CommHandle handle = CommHandle::Adopt(fd);

  // Refuse before anything is configured or written: a file, a directory, a
  // FIFO or /dev/null would otherwise receive speed bytes.
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !::isatty(fd)) {
    return fail(OpenError::NotSerial, ENOTTY);
  }
  if (refused(TerminalRefusal(info.st_rdev))) return fail(OpenError::Refused, EPERM);

  // flock is honoured by every program that asks, root included; TIOCEXCL
  // then keeps out programs that do not ask (root bypasses it).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    return fail(error == EWOULDBLOCK ? OpenError::InUse : OpenError::Other, error);
  }
  if (::ioctl(fd, TIOCEXCL) == 0) handle.exclusive_ = true;

  // What the device had, for the close to put back.
  auto saved = std::make_unique<SavedLineState>();
  if (::tcgetattr(fd, &saved->settings) == 0) handle.saved_.reset(saved.release());
  return handle;
}

PseudoTerminalRoute RouteToPseudoTerminal(const std::string& devicePath) {
  PseudoTerminalRoute route;
  struct stat target{};
  if (::stat(devicePath.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return route;
  // Linux gives pseudo-terminal slaves the major numbers 136 to 143.
  const unsigned deviceMajor = major(target.st_rdev);
  route.pseudoTerminal = deviceMajor >= 136 && deviceMajor <= 143;
  struct stat path{};
  if (!route.pseudoTerminal || ::lstat(devicePath.c_str(), &path) != 0) return route;
  route.direct = !S_ISLNK(path.st_mode);
  if (!route.direct) {
    route.linkId = static_cast<std::uint64_t>(path.st_ino);
    route.linkMadeNs = static_cast<std::int64_t>(path.st_ctim.tv_sec) * 1000000000 + path.st_ctim.tv_nsec;
  }
  return route;
}

namespace device {

bool GetState(const CommHandle& handle, LineSettings& settings) {
  termios tio{};
  if (!handle || ::tcgetattr(handle.Native(), &tio) != 0) return false;
  settings.BaudRate = FromSpeed(::cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5: settings.ByteSize = 5; break;
    case CS6: settings.ByteSize = 6; break;
    case CS7: settings.ByteSize = 7; break;
    default: settings.ByteSize = 8; break;
  }
  settings.parity = (tio.c_cflag & PARENB) == 0 ? Parity::None : (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  settings.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
  settings.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
  settings.fOutxDsrFlow = false;
  settings.fOutX = (tio.c_iflag & IXON) != 0;
  settings.fInX = (tio.c_iflag & IXOFF) != 0;
  int lines = 0;
  if (::ioctl(handle.Native(), TIOCMGET, &lines) == 0) {
    settings.fDtrEnable = (lines & TIOCM_DTR) != 0;
    settings.fRtsEnable = (lines & TIOCM_RTS) != 0;
  }
  return true;
}

bool SetState(const CommHandle& handle, const LineSettings& settings) {
  termios tio{};
  if (!handle || ::tcgetattr(handle.Native(), &tio) != 0) return false;
  ::cfmakeraw(&tio);  // no echo, no line editing, no translation, no signals
  // Bytes with framing or parity errors are dropped, a break is ignored, and
  // nothing ever locks the line up. Linux drops an error byte only when INPCK
  // comes with IGNPAR; without INPCK it passes as an ordinary byte.
  tio.c_iflag |= INPCK | IGNPAR | IGNBRK;
  tio.c_iflag &= ~(PARMRK | IXON | IXOFF | IXANY);
  if (settings.fOutX) tio.c_iflag |= IXON;
  if (settings.fInX) tio.c_iflag |= IXOFF;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= ToCharSize(settings.ByteSize) | CREAD | CLOCAL;
  if (settings.parity != Parity::None) tio.c_cflag |= PARENB | (settings.parity == Parity::Odd ? PARODD : 0);
  if (settings.stopBits == StopBits::Two) tio.c_cflag |= CSTOPB;
  if (settings.fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = ToSpeed(settings.BaudRate);
  if (speed == B0) return false;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(handle.Native(), TCSANOW, &tio) != 0) return false;

  // Modem lines as asked; a pseudo-terminal has none and refuses: carry on.
  const int dtrRts = TIOCM_DTR | TIOCM_RTS;
  int raise = (settings.fDtrEnable ? TIOCM_DTR : 0) | (settings.fRtsEnable ? TIOCM_RTS : 0);
  int drop = dtrRts & ~raise;
  if (drop != 0) ::ioctl(handle.Native(), TIOCMBIC, &drop);
  if (raise != 0) ::ioctl(handle.Native(), TIOCMBIS, &raise);
  return true;
}

// Reads wait with poll under the time-outs the handle keeps.
bool SetTimeouts(const CommHandle& /*handle*/, const CommTimeouts& /*timeouts*/) { return true; }

ReadResult Read(const CommHandle& handle, std::span<std::uint8_t> buffer) {
  ReadResult result;
  if (!handle) {
    result.failed = true;
    return result;
  }
  if (buffer.empty()) return result;
  const CommTimeouts& t = handle.Timeouts();
  const long long totalMs = static_cast<long long>(t.ReadTotalTimeoutMultiplier) * static_cast<long long>(buffer.size()) +
                            t.ReadTotalTimeoutConstant;
  const auto totalDeadline = Clock::now() + std::chrono::milliseconds(totalMs);
  auto deadline = totalDeadline;

  while (result.count < buffer.size()) {
    pollfd entry{handle.Native(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, RemainingMs(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.failed = true;
      break;
    }
    if (ready == 0) break;  // nothing yet
    if (entry.revents & POLLNVAL) {
      result.failed = true;
      break;
    }
    if ((entry.revents & POLLIN) == 0) {  // only POLLHUP or POLLERR: the device is gone
      result.hungUp = true;
      break;
    }
    const ssize_t got = ::read(handle.Native(), buffer.data() + result.count, buffer.size() - result.count);
    if (got > 0) {
      result.count += static_cast<std::size_t>(got);
      // A pause longer than the interval after a byte ends the read.
      if (t.ReadIntervalTimeout > 0)
        deadline = std::min(totalDeadline, Clock::now() + std::chrono::milliseconds(t.ReadIntervalTimeout));
      continue;
    }
    const int error = got < 0 ? errno : 0;
    if (error == EINTR) continue;
    // The poll flags say whether the device has gone; EIO is how a tty whose
    // other side closed answers a read.
    if ((entry.revents & (POLLHUP | POLLERR)) != 0 || error == EIO) {
      result.hungUp = true;
    } else if (error != 0 && error != EAGAIN) {
      result.failed = true;
    }
    break;
  }
  return result;
}

bool Write(const CommHandle& handle, std::span<const std::uint8_t> bytes) {
  if (!handle) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::write(handle.Native(), bytes.data() + sent, bytes.size() - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    return false;  // full (EAGAIN) or broken: what is left is dropped, never waited for
  }
  return true;
}

bool Purge(const CommHandle& handle) { return handle && ::tcflush(handle.Native(), TCIFLUSH) == 0; }

}  // namespace device

std::string DescribeOsError(int osError) { return std::strerror(osError); }

}  // namespace brindel::platform
