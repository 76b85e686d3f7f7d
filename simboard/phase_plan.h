// The simulated board's phase plan and how the speed byte paces it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "phase_table.h"

namespace brindel::simboard {

// Shown from power-up until the first speed byte, and for one phase after it.
inline constexpr char kDarkPhase = BRINDEL_DARK_PHASE;

// The cycle that follows, round and round: traffic green while pedestrians
// wait, amber, an all-red clearance, the walk phase, a second clearance.
inline constexpr std::array<char, BRINDEL_PHASE_CYCLE_LENGTH> kPhaseCycle = {BRINDEL_PHASE_CYCLE};

inline constexpr int kSlowestSpeed = BRINDEL_SLOWEST_SPEED;
inline constexpr int kFastestSpeed = BRINDEL_FASTEST_SPEED;
inline constexpr int kDefaultSpeed = BRINDEL_DEFAULT_SPEED;

// A phase lasts 300 ms at 1, evenly longer with each step, 4 s at 100; a
// speed outside 1..100 counts as the nearer end.
std::chrono::milliseconds PhaseDuration(int speed);

}  // namespace brindel::simboard
