// A bootloader played by the test: an in-process line that answers the STK500
// commands the programmer sends, from a chip's flash that outlives the line,
// at the speeds and with the faults the test asks for. Time is the test's.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board_programmer.h"
#include "comm_device.h"

namespace brindel::test {

// Time that passes only when the programmer pauses.
class FakeClock : public programmer::ProgrammerClock {
 public:
  std::chrono::milliseconds Now() override { return now_; }
  void Pause(std::chrono::milliseconds span) override { now_ += span; }

 private:
  std::chrono::milliseconds now_{1000};
};

// What sits behind the line, and what it saw; it lasts across opens.
struct ScriptedChip {
  enum class Kind {
    Bootloader,  // answers the commands
    Silent,      // nothing ever comes back
    Busy,        // a running firmware: a state code every 100 ms, commands ignored
    Junk,        // answers every byte with a byte of noise
  };
  Kind kind = Kind::Bootloader;
  std::set<std::uint32_t> answersAt{115200};  // speeds at which it understands the line
  std::array<std::uint8_t, 3> signature{0x1E, 0x95, 0x0F};
  int hangUpAfterPages = -1;     // the line goes after this many page writes (-1: never)
  long corruptAddress = -1;      // this flash byte reads back changed (-1: none)

  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(32 * 1024, 0xFF);
  std::vector<std::uint32_t> opens;  // the speed of each open
  int resetPulses = 0;               // DTR dropped, then raised
  int pagesWritten = 0;
  int syncsAnswered = 0;
  int leaves = 0;
  bool lineOpen = false;
};

// The chip's end of a line at a speed, for a test to carry over a real device.
std::unique_ptr<platform::InProcessLine> ScriptedLine(std::shared_ptr<ScriptedChip> chip,
                                                     std::shared_ptr<programmer::ProgrammerClock> clock,
                                                     std::uint32_t baud);

// Opens the chip's line at a speed, as OpenBootloaderLine opens a device.
programmer::LineOpener ScriptedOpener(std::shared_ptr<ScriptedChip> chip, std::shared_ptr<FakeClock> clock);

// Hooks for a programmer on the scripted chip.
programmer::ProgrammerHooks ScriptedHooks(std::shared_ptr<ScriptedChip> chip, std::shared_ptr<FakeClock> clock);

}  // namespace brindel::test
