// A pseudo-terminal pair: a real tty with no hardware behind it, for the
// simulated board and for tests.
#pragma once

#include <optional>
#include <string>

#include "comm_device.h"

namespace brindel::platform {

struct PseudoTerminal {
  CommHandle master;      // the board's end
  CommHandle slave;       // kept open so the master never sees a hang-up between opens
  std::string slavePath;  // the path the program opens, such as /dev/pts/3
};

// Creates a pair whose slave is already in raw mode at the line settings given,
// so nothing written to the master is echoed back before the program opens it.
std::optional<PseudoTerminal> OpenPseudoTerminal(const LineSettings& settings,
                                                 std::string* error = nullptr);

}  // namespace brindel::platform
