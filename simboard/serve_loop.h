// Runs the board on an open line until something ends it.
#pragma once

#include <functional>
#include <optional>

#include "board.h"
#include "comm_device.h"
#include "stop_request.h"

namespace brindel::simboard {

enum class ServeEnd {
  Signal,      // SIGINT or SIGTERM
  StdinEof,    // the parent's pipe closed
  HangUp,      // the hang-up fault asks for the line to be dropped
  LineBroken,  // the device went away or a read failed
};

struct ServeHooks {
  std::function<StopCause()> stopRequested;
  std::function<void(char code, std::optional<int> speed)> phaseChanged;  // may be empty
  std::function<void(const char* message)> warn;                          // may be empty
};

ServeEnd Serve(const platform::CommHandle& line, Board& board, const ServeHooks& hooks);

}  // namespace brindel::simboard
