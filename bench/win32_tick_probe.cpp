// What the window's tick timer really does on this Windows (or Wine): the
// gaps between WM_TIMER messages of a message-only window, for a repeating
// SetTimer(100) on the system clock as it is, and with the system timer at
// 1 ms while it runs (TimerResolution), as the window polls.
//   win32_tick_probe [ticks]    (default 100 per way)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "timer_resolution.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kPeriodMs = 100;

enum class Way { Repeating, RepeatingAt1Ms };

// One measurement's state: Measure fills in the settings and the starting count, and ProbeProc
// adds one gap per tick.
struct Probe {
  Way way = Way::Repeating;
  std::size_t ticks = 0;
  std::vector<double> gapsMs;
  LARGE_INTEGER last{};
  LARGE_INTEGER frequency{};
};

// Set to the Probe on Measure's stack while its message loop runs. When null, ProbeProc leaves
// even WM_TIMER to the default handling.
Probe* g_probe = nullptr;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_TIMER || g_probe == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  Probe& probe = *g_probe;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  // Counts divided by counts per second, times 1000: a difference of 1,000,000 at a frequency of
  // 10,000,000 gives 100.0 ms.
  probe.gapsMs.push_back(1000.0 * static_cast<double>(now.QuadPart - probe.last.QuadPart) /
                         static_cast<double>(probe.frequency.QuadPart));
  probe.last = now;
  // Checked after the push, so a tick count of 0 still records one gap.
  if (probe.gapsMs.size() >= probe.ticks) {
    ::KillTimer(window, kTimerId);
    ::PostQuitMessage(0);
  }
  return 0;
}

void Report(const char* name, std::vector<double> gaps) {
  double total = 0;
  for (const double gap : gaps) total += gap;
  std::sort(gaps.begin(), gaps.end());
  // The index is cut down, not rounded: with 100 sorted gaps, 0.5 gives 49.5 and so entry 49, and
  // 0.99 gives 98.01 and so entry 98.
  const auto at = [&gaps](double share) { return gaps[static_cast<std::size_t>(share * static_cast<double>(gaps.size() - 1))]; };
  std::printf("%-34s ticks %3zu  mean %7.3f ms  min %7.3f  median %7.3f  99%% %7.3f  max %7.3f\n", name, gaps.size(),
              total / static_cast<double>(gaps.size()), gaps.front(), at(0.5), at(0.99), gaps.back());
}

void Measure(HWND window, Way way, std::size_t ticks) {
  // Declared outside the if so that it lives until Measure returns, covering the whole message
  // loop.
  std::optional<brindel::win32::TimerResolution> resolution;
  if (way == Way::RepeatingAt1Ms) resolution.emplace();
  Probe probe;
  probe.way = way;
  probe.ticks = ticks;
  ::QueryPerformanceFrequency(&probe.frequency);
  // The frequency must be in place before ticks are handled, as ProbeProc divides by it. The
  // starting count is taken just before SetTimer, so the first gap runs from the timer's start.
  g_probe = &probe;
  ::QueryPerformanceCounter(&probe.last);
  ::SetTimer(window, kTimerId, kPeriodMs, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  // Cleared before the local Probe goes out of scope.
  g_probe = nullptr;
  Report(way == Way::Repeating ? "SetTimer(100), system clock as it is" : "SetTimer(100), system timer at 1 ms",
         probe.gapsMs);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t ticks = argc > 1 ? static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10)) : 100;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"BrindelTickProbe";
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  // One window serves both ways: GetMessageW takes the WM_QUIT off the queue as the first loop
  // ends, so the second starts afresh.
  for (const Way way : {Way::Repeating, Way::RepeatingAt1Ms}) Measure(window, way, ticks);
  ::DestroyWindow(window);
  return 0;
}
