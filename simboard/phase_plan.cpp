#include "phase_plan.h"

#include <algorithm>
#include <cstdint>

#include "board_rules.h"

namespace brindel::simboard {

std::chrono::milliseconds PhaseDuration(int speed) {
  // Clamped before the shared rule takes it as a byte, where 256 would wrap to 0.
  const auto byte = static_cast<std::uint8_t>(std::clamp(speed, kFastestSpeed, kSlowestSpeed));
  return std::chrono::milliseconds(board_phase_ms(byte));
}

}  // namespace brindel::simboard
