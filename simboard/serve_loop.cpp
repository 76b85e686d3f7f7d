#include "serve_loop.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "board_line.h"

namespace brindel::simboard {

ServeEnd Serve(const platform::CommHandle& line, Board& board, const ServeHooks& hooks) {
  bool writesFailing = false;
  while (true) {
    switch (hooks.stopRequested ? hooks.stopRequested() : StopCause::None) {
      case StopCause::Signal: return ServeEnd::Signal;
      case StopCause::StdinEof: return ServeEnd::StdinEof;
      case StopCause::None: break;
    }

    if (board.ReadsLine()) {
      // One byte at a time: the read returns as soon as it arrives, so each
      // byte is answered at once; with nothing waiting it is the loop's tick.
      std::uint8_t byte = 0;
      const auto read = platform::ReadFile(line, {&byte, 1});
      if (read.failed || read.hungUp) return ServeEnd::LineBroken;
      if (read.count == 1) board.Receive(byte, BoardClock::now());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kReadWaitMs));
    }

    const BoardStep step = board.Advance(BoardClock::now());
    if (step.phaseChange && hooks.phaseChanged) hooks.phaseChanged(*step.phaseChange, board.Speed());
    if (!step.send.empty()) {
      const bool written = platform::WriteFile(line, step.send);
      // Said once per spell of failures: a peer that stopped reading would
      // otherwise fill the log.
      if (!written && !writesFailing && hooks.warn) hooks.warn("the line takes no more bytes; answers are dropped");
      writesFailing = !written;
    }
    if (board.WantsHangUp()) return ServeEnd::HangUp;
  }
}

}  // namespace brindel::simboard
