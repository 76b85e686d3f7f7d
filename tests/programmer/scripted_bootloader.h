// A bootloader played by the test: an in-process line that answers the STK500
// commands the programmer sends, from a chip's flash that outlives the line,
// at the speeds and with the faults the test asks for. Time is the test's.
//
// The chip is modelled as strictly as the programmer needs it to be:
// - the ATmega328P's receiver (datasheet, USART0 "Receive Buffer"): two bytes
//   in its FIFO and one in the shift register are held while the program does
//   not read; the next byte is lost (data overrun). It is off until the
//   bootloader turns it on, and after a watchdog reset.
// - optiboot as Arduino ships it for the Uno (optiboot.c, LED_START_FLASHES=3):
//   65 ms of start-up after the reset (the Uno's fuses), then its receiver on
//   and six LED flashes of 62.5 ms without reading it; then it reads, with a
//   one-second watchdog that every byte taken restarts. A command whose last
//   byte is not 0x20 (verifySpace), and the leave command 'Q', start the 16 ms
//   watchdog; either way the application starts.
// - ATmegaBOOT as built for the ATmega328 (ATmegaBOOT_168.c, atmega328 target:
//   57600 baud, NUM_LED_FLASHES=1): 65 ms start-up, receiver on, one flash of
//   200 ms unread, then every getch() gives up after MAX_TIME_COUNT loops
//   (about a second at 16 MHz) and starts the application; so do five
//   commands not followed by ' ' (MAX_ERROR_COUNT). 'Q' is answered and
//   nothing more: the application starts when getch() gives up.
// Bytes cross the wire at ten bits a byte at the line's speed, and a USB
// adapter may hold what the chip sends for its latency time.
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

// Time that passes only when the programmer pauses (or the test says so).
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
  enum class Loader { Optiboot, AtmegaBoot };
  // Why the bootloader started the application.
  enum class Handover {
    Left,       // told to ('Q'), optiboot's 16 ms watchdog after it
    WaitedOut,  // its time for a programmer ran out
    OutOfStep,  // a command not followed by 0x20 (optiboot), five of them (ATmegaBOOT)
  };
  struct HandoverAt {
    Handover why;
    std::chrono::microseconds at;
  };

  Kind kind = Kind::Bootloader;
  Loader loader = Loader::Optiboot;
  std::set<std::uint32_t> answersAt{115200};  // speeds at which it understands the line
  std::array<std::uint8_t, 3> signature{0x1E, 0x95, 0x0F};

  // Faults.
  int hangUpAfterPages = -1;   // the line goes after this many page writes (-1: never)
  long corruptAddress = -1;    // this flash byte reads back changed (-1: none)
  int flipInSyncAtPage = -1;   // this page write's (1 = first) in-sync byte arrives with bit 0 flipped: 0x15
  std::chrono::microseconds adapterLatency{0};  // chip to host: a USB adapter's latency timer
  // The first sync after each reset is answered a second time this much
  // later, as a bootloader does that took a sync left from an earlier attempt
  // (0: never).
  std::chrono::microseconds repeatFirstSyncAnswerAfter{0};
  // The first this many reset pulses put a noise byte (0x00) into the
  // receiver just after the bootloader turns it on (a line that glitches
  // with the reset).
  int glitchedResets = 0;

  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(32 * 1024, 0xFF);
  std::vector<std::uint32_t> opens;  // the speed of each open
  int resetPulses = 0;               // DTR dropped, then raised
  int pagesWritten = 0;
  int syncsAnswered = 0;
  int leaves = 0;
  int overruns = 0;                  // bytes lost because the receiver held three already
  std::vector<std::uint8_t> commands;  // each command the bootloader took, by its first byte
  // Each start of the application. Closing the line adds the one still to
  // come (the chip goes on without a line); an open's reset that comes first
  // takes it back.
  std::vector<HandoverAt> handovers;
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
