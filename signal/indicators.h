// The seven indicators of the main window, in the order the signal logic
// sets them, and the one operation it needs of them. Which control and which
// picture stands for each is the dialog's business (res/dialog).
#pragma once

#include <cstddef>
#include <cstdint>

namespace brindel {

struct SignalState;

enum class Indicator : std::uint8_t {
  GreenLamp,
  AmberLamp,
  RedLamp,
  LampsDark,
  Walk,
  DontWalk,
  PedestrianDark,
};
inline constexpr std::size_t kIndicatorCount = 7;

constexpr std::size_t IndexOf(Indicator indicator) { return static_cast<std::size_t>(indicator); }

class IndicatorHost {
 public:
  virtual ~IndicatorHost() = default;
  // Shows (SW_SHOWNORMAL) or hides (SW_HIDE) one indicator.
  virtual void ShowIndicator(Indicator indicator, bool show) = 0;
  // After all seven are set for a valid code: the phase they now show.
  virtual void PhaseShown(const SignalState& /*state*/) {}
};

}  // namespace brindel
