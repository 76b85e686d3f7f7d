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
  UniqueFd inotifyFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotifyFd) {
    *error = std::string("inotify: ") + std::strerror(errno);
    return nullptr;
  }
  // IN_OPEN on a device node reports every open of it, by any process; this
  // program's own hold on the slave was opened before the watch.
  if (::inotify_add_watch(inotifyFd.Get(), slavePath.c_str(), IN_OPEN) < 0) {
    *error = "cannot watch " + slavePath + ": " + std::strerror(errno);
    return nullptr;
  }
  // One descriptor for the runner to wait on, readable when either is.
  UniqueFd epollFd(::epoll_create1(EPOLL_CLOEXEC));
  bool watched = static_cast<bool>(epollFd);
  for (const int fd : {inotifyFd.Get(), modemLines ? modemLines->Fd() : -1}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (watched && fd >= 0) watched = ::epoll_ctl(epollFd.Get(), EPOLL_CTL_ADD, fd, &event) == 0;
  }
  if (!watched) {
    *error = std::string("epoll: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<AutoReset>(Key{}, std::move(inotifyFd), std::move(epollFd), std::move(modemLines), avr,
                                     resets, bridge);
}

AutoReset::AutoReset(Key /*only Watch*/, UniqueFd inotifyFd, UniqueFd epollFd, std::unique_ptr<ModemLines> modemLines,
                     avr_t* avr, Resets& resets, UartBridge& bridge)
    : inotifyFd_(std::move(inotifyFd)),
      epollFd_(std::move(epollFd)),
      modemLines_(std::move(modemLines)),
      avr_(avr),
      resets_(resets),
      bridge_(bridge) {}

bool AutoReset::Opened() {
  bool opened = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(inotifyFd_.Get(), buffer, sizeof buffer);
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
  // Opens first: a call waiting beside an open was made after it. A program
  // opens and then calls, and its open is noted before its open returns, so
  // the opens are looked at again before each call: one made while the calls
  // were being read is not taken for a second edge after them.
  bool opened = Opened();
  if (!modemLines_) return opened;
  if (opened) modemLines_->Opened();
  const bool dtrAsserted = modemLines_->AnswerCalls([this, &opened] {
    if (!Opened()) return;
    opened = true;
    modemLines_->Opened();
  });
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
  resets_.External();
  Hold();
}

void AutoReset::HoldAfterWatchdog() { Hold(); }

void AutoReset::Hold() {
  bridge_.ChipReset();
  HoldThroughStartUp(avr_, bridge_, [this] {
    if (!ResetDue()) return false;
    // Reset again while in reset.
    resets_.External();
    return true;
  });
}

}  // namespace brindel::chipsim
