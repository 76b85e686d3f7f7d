// The simulated board's phase plan and how the speed byte paces it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace brindel::target {

// Shown from power-up until the first speed byte, and for one phase after it.
inline constexpr char kDarkPhase = 'A';

// The cycle that follows, round and round: traffic green while pedestrians
// wait, amber, an all-red clearance, the walk phase, a second clearance.
inline constexpr std::array<char, 5> kPhaseCycle = {
    'E',  // green lamp, don't walk
    'H',  // amber lamp, don't walk
    'K',  // red lamp, don't walk
    'L',  // red lamp, walk
    'K',  // red lamp, don't walk
};

inline constexpr int kSlowestSpeed = 100;  // "Slow" end of the slider
inline constexpr int kFastestSpeed = 1;    // "Fast" end
inline constexpr int kDefaultSpeed = 50;   // the slider's start position
inline constexpr std::chrono::milliseconds kPhaseTimePerSpeedStep{40};

// A speed byte's value within 1..100: 0 counts as the fastest, anything past
// 100 as the slowest, so a stray byte can neither stop nor stall the board.
int ClampSpeed(int value);

// Every phase lasts speed x 40 ms: 40 ms at 1, 2 s at 50, 4 s at 100.
std::chrono::milliseconds PhaseDuration(int speed);

}  // namespace brindel::target
