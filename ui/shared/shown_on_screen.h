// What a window last put on the screen: the seven indicators, the phase it
// told screen readers, and the status text and speed it pushed into the
// controls. A tick that brings nothing new then touches no control at all:
// no show or hide (each is a repaint, and a cursor query on X11), no phase
// description built, no text pushed. The same for both windows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "indicators.h"
#include "state_codes.h"

namespace brindel {

class ShownIndicators {
 public:
  // True when the indicator must be shown or hidden to match `show` (always
  // the first time); notes it as done.
  bool NeedsChange(Indicator indicator, bool show) {
    auto& shown = m_shown[IndexOf(indicator)];
    const auto wanted = static_cast<std::int8_t>(show);
    if (shown == wanted) return false;
    shown = wanted;
    return true;
  }
  // True when the phase differs from the one last told (always the first time).
  bool PhaseChanged(SignalState state) {
    if (m_phase && m_phase->lamp == state.lamp && m_phase->pedestrian == state.pedestrian) return false;
    m_phase = state;
    return true;
  }

 private:
  static constexpr std::int8_t kUnknown = -1;
  std::array<std::int8_t, kIndicatorCount> m_shown{kUnknown, kUnknown, kUnknown, kUnknown,
                                                   kUnknown, kUnknown, kUnknown};
  std::optional<SignalState> m_phase;
};

// The status text and speed as the controls hold them.
class PushedMembers {
 public:
  // True when either differs from what the controls hold (always before the
  // first Note).
  [[nodiscard]] bool Differ(const std::string& status, int speed) const {
    return !m_known || m_status != status || m_speed != speed;
  }
  // After an exchange either way: the controls hold these now.
  void Note(const std::string& status, int speed) {
    m_known = true;
    m_status = status;
    m_speed = speed;
  }

 private:
  bool m_known = false;
  std::string m_status;
  int m_speed = 0;
};

}  // namespace brindel
