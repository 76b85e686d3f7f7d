#include "phase_plan.h"

#include <algorithm>

namespace brindel::target {

int ClampSpeed(int value) { return std::clamp(value, kFastestSpeed, kSlowestSpeed); }

std::chrono::milliseconds PhaseDuration(int speed) { return kPhaseTimePerSpeedStep * ClampSpeed(speed); }

}  // namespace brindel::target
