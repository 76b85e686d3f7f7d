// The system timer's resolution raised to 1 ms for as long as this lives:
// only while the window polls, never for good. Windows' window timers fire
// on the system clock, 15.625 ms a step by default, so a repeating 100 ms
// timer ticks every 109.375 ms; at 1 ms it ticks within a millisecond of
// 100. Since Windows 10 2004 the raised resolution is this process's alone;
// a window that is minimised or hidden may not get it (Windows 11), and
// then its ticks are 109.375 ms apart, still all alike.
#pragma once

#include <windows.h>

#include <timeapi.h>

namespace brindel::win32 {

class TimerResolution {
 public:
  TimerResolution() : granted_(::timeBeginPeriod(kMs) == TIMERR_NOERROR) {}
  ~TimerResolution() {
    if (granted_) ::timeEndPeriod(kMs);
  }
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

 private:
  static constexpr UINT kMs = 1;
  bool granted_;
};

}  // namespace brindel::win32
