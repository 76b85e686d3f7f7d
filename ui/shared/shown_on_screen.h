// What a window last put on the screen: the phase it told screen readers, and
// the status text and speed it pushed into the controls. With the pictures'
// own shown state (each window asks its control), a tick that brings nothing
// new touches no control at all: no show or hide, no phase description
// built, no text pushed. The same for both windows.
#pragma once

#include <optional>
#include <string>

#include "state_codes.h"

namespace brindel {

// The phase as last told to screen readers.
class ShownPhase {
 public:
  // True when the phase differs from the one last told (always the first time).
  bool Changed(SignalState state) {
    if (m_phase && m_phase->lamp == state.lamp && m_phase->pedestrian == state.pedestrian) return false;
    m_phase = state;
    return true;
  }

 private:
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
