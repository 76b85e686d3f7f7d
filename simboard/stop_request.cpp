#include "stop_request.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace brindel::simboard {
namespace {

std::atomic<int> gStopCause{static_cast<int>(StopCause::None)};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { gStopCause.store(static_cast<int>(StopCause::Signal)); }

}  // namespace

void InstallStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // The terminal it was started from went away: end as on SIGTERM.
  std::signal(SIGHUP, OnStopSignal);
  // A reader of its output that went away is the end of the log, not of the
  // board: writes to it fail (EPIPE) instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
}

void WatchStdinForEof() {
  std::thread([] {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) == sizeof buffer) {
    }
    // A short read is end of file or an error; either way the parent's end is gone.
    int expected = static_cast<int>(StopCause::None);
    gStopCause.compare_exchange_strong(expected, static_cast<int>(StopCause::StdinEof));
  }).detach();
}

StopCause StopRequested() { return static_cast<StopCause>(gStopCause.load()); }

}  // namespace brindel::simboard
