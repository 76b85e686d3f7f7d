// The hosts' timers the boards are held to: what a window that asks for a
// tick every 100 ms may get, from 90 to 130 ms apart. Shared by the
// in-process board and the firmware on the simulated chip.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "polling_pc.h"

namespace brindel::test {

struct TickModel {
  const char* name;  // also the test's parameter name: letters, digits, underscores
  std::function<TickSchedule(std::uint32_t seed)> make;
  Slack slack;       // none for a timer that keeps its period
};

// For gtest's messages: the model's name rather than its bytes.
inline void PrintTo(const TickModel& model, std::ostream* out) { *out << model.name; }

// Gaps that vary in a pattern: a drain's last hold may leave a poll empty.
inline constexpr Slack kVaryingGaps{1, true};
// Gaps at random: the steady hold runs past some polls' read waits too, and
// a code too many may stay hidden until a hold outlasts the next gap.
inline constexpr Slack kRandomGaps{5, true, 2};

inline const std::vector<TickModel>& HostTickModels() {
  static const std::vector<TickModel> models = {
      {"Every100ms", [](std::uint32_t) { return TickSchedule::Fixed(100'000); }, {}},
      {"Every90ms", [](std::uint32_t) { return TickSchedule::Fixed(90'000); }, {}},
      {"Every95ms", [](std::uint32_t) { return TickSchedule::Fixed(95'000); }, {}},
      {"Every104ms", [](std::uint32_t) { return TickSchedule::Fixed(104'000); }, {}},
      {"Every125ms", [](std::uint32_t) { return TickSchedule::Fixed(125'000); }, {}},
      {"Every130ms", [](std::uint32_t) { return TickSchedule::Fixed(130'000); }, {}},
      // SetTimer(100) on Windows' default 64 Hz clock: seven steps.
      {"WindowsTimer109ms", [](std::uint32_t) { return TickSchedule::SteppedTimer(100'000); }, {}},
      {"Alternating94And109ms", [](std::uint32_t) { return TickSchedule::Cycle({93'750, 109'375}); }, kVaryingGaps},
      // A window that re-arms its timer on a steady 100 ms schedule on Windows'
      // clock: six and seven steps, 7 6 7 6 6.
      {"WindowsSchedule100ms", [](std::uint32_t) { return TickSchedule::SteppedSchedule(100'000); }, kRandomGaps},
      // Six to eight steps of that clock, any order: 93.75, 109.375, 125 ms.
      {"RandomWindowsSteps", [](std::uint32_t seed) { return TickSchedule::RandomSteps(6, 8, seed); }, kRandomGaps},
      {"Random90To130ms", [](std::uint32_t seed) { return TickSchedule::Random(90'000, 130'000, seed); }, kRandomGaps},
  };
  return models;
}

}  // namespace brindel::test
