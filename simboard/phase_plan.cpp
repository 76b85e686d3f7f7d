#include "phase_plan.h"

#include <algorithm>
#include <cstdint>

#include "board_rules.h"

namespace brindel::simboard {

int ClampSpeed(int value) { return std::clamp(value, kFastestSpeed, kSlowestSpeed); }

std::chrono::milliseconds PhaseDuration(int speed) {
  return std::chrono::milliseconds(board_phase_ms(static_cast<std::uint8_t>(ClampSpeed(speed))));
}

}  // namespace brindel::simboard
