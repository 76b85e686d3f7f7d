#include "auto_reset.h"

#include <errno.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "chip.h"

namespace brindel::chipsim {

std::unique_ptr<AutoReset> AutoReset::Watch(const std::string& slavePath, std::unique_ptr<ModemLines> modemLines,
                                            avr_t* avr, Resets& resets, UartBridge& bridge, std::string* error) {
  const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) {
    *error = std::string("inotify: ") + std::strerror(errno);
    return nullptr;
  }
  // IN_OPEN on a device node reports every open of it, by any process; this
  // program's own hold on the slave was opened before the watch.
  if (::inotify_add_watch(inotifyFd, slavePath.c_str(), IN_OPEN) < 0) {
    *error = "cannot watch " + slavePath + ": " + std::strerror(errno);
    ::close(inotifyFd);
    return nullptr;
  }
  // One descriptor for the runner to wait on, readable when either is.
  const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  bool watched = epollFd >= 0;
  for (const int fd : {inotifyFd, modemLines ? modemLines->Fd() : -1}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (watched && fd >= 0) watched = ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
  }
  if (!watched) {
    *error = std::string("epoll: ") + std::strerror(errno);
    if (epollFd >= 0) ::close(epollFd);
    ::close(inotifyFd);
    return nullptr;
  }
  return std::make_unique<AutoReset>(Key{}, inotifyFd, epollFd, std::move(modemLines), avr, resets, bridge);
}

AutoReset::AutoReset(Key /*only Watch*/, int inotifyFd, int epollFd, std::unique_ptr<ModemLines> modemLines,
                     avr_t* avr, Resets& resets, UartBridge& bridge)
    : inotifyFd_(inotifyFd),
      epollFd_(epollFd),
      modemLines_(std::move(modemLines)),
      avr_(avr),
      resets_(resets),
      bridge_(bridge) {}

AutoReset::~AutoReset() {
  ::close(epollFd_);
  ::close(inotifyFd_);
}

bool AutoReset::Opened() {
  bool opened = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(inotifyFd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      opened = opened || (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened;
}

bool AutoReset::ResetDue() {
  // Opens first: a call waiting beside an open was made after it.
  const bool opened = Opened();
  if (!modemLines_) return opened;
  if (opened) modemLines_->Opened();
  const bool dtrAsserted = modemLines_->AnswerCalls();
  // Every open resets, even one while the line is held open elsewhere
  // (Brindel's second RUN), as the tests have always had it.
  return opened || dtrAsserted;
}

bool AutoReset::ServiceOpens() {
  if (!ResetDue()) return false;
  ResetAndHold();
  return true;
}

void AutoReset::ResetAndHold() {
  using Clock = std::chrono::steady_clock;
  // The chip's clock goes on while it is held, as the wall clock does:
  // moved on before a reset in the hold is recorded, and at its end.
  auto credited = Clock::now();
  const auto creditHeld = [&] {
    const auto now = Clock::now();
    const auto held = std::chrono::duration_cast<std::chrono::microseconds>(now - credited).count();
    avr_->cycle += static_cast<avr_cycle_count_t>(held) * (avr_->frequency / 1'000'000);
    credited += std::chrono::microseconds(held);
  };
  auto runsAt = credited + kStartUpTime;
  resets_.External();
  bridge_.ChipReset();
  for (auto now = credited; now < runsAt; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(runsAt - now).count();
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd watched[2] = {{bridge_.LineFd(), POLLIN, 0}, {epollFd_, POLLIN, 0}};
    if (::ppoll(watched, 2, &timeout, nullptr) <= 0) continue;  // the time is up, or a signal: look again
    if ((watched[0].revents & POLLIN) != 0) bridge_.Discard();
    if ((watched[1].revents & POLLIN) != 0 && ResetDue()) {
      // Reset again while in reset: the start-up begins anew.
      creditHeld();
      resets_.External();
      runsAt = Clock::now() + kStartUpTime;
    }
  }
  creditHeld();
}

}  // namespace brindel::chipsim
