#include "auto_reset.h"

#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "chip.h"

namespace brindel::chipsim {

std::unique_ptr<AutoReset> AutoReset::Watch(const std::string& slavePath, avr_t* avr, Resets& resets,
                                            UartBridge& bridge, std::string* error) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    *error = std::string("inotify: ") + std::strerror(errno);
    return nullptr;
  }
  // IN_OPEN on a device node reports every open of it, by any process; this
  // program's own hold on the slave was opened before the watch.
  if (::inotify_add_watch(fd, slavePath.c_str(), IN_OPEN) < 0) {
    *error = "cannot watch " + slavePath + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<AutoReset>(Key{}, fd, avr, resets, bridge);
}

AutoReset::AutoReset(Key /*only Watch*/, int fd, avr_t* avr, Resets& resets, UartBridge& bridge)
    : fd_(fd), avr_(avr), resets_(resets), bridge_(bridge) {}

AutoReset::~AutoReset() { ::close(fd_); }

bool AutoReset::Opened() {
  bool opened = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      opened = opened || (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened;
}

bool AutoReset::ServiceOpens() {
  if (!Opened()) return false;
  ResetAndHold();
  return true;
}

void AutoReset::ResetAndHold() {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  auto runsAt = began + kStartUpTime;
  resets_.External();
  bridge_.ChipReset();
  for (auto now = began; now < runsAt; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(runsAt - now).count();
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd watched[2] = {{bridge_.LineFd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    if (::ppoll(watched, 2, &timeout, nullptr) <= 0) continue;  // the time is up, or a signal: look again
    if ((watched[0].revents & POLLIN) != 0) bridge_.Discard();
    if ((watched[1].revents & POLLIN) != 0 && Opened()) {
      // Opened again while in reset: the start-up begins anew.
      resets_.External();
      runsAt = Clock::now() + kStartUpTime;
    }
  }
  // The chip's clock went on while it was held, as the wall clock did.
  const auto held = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
  avr_->cycle += static_cast<avr_cycle_count_t>(held) * (avr_->frequency / 1'000'000);
}

}  // namespace brindel::chipsim
