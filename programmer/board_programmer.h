// Writes a firmware image into an Arduino Uno or Nano (ATmega328P) through the
// board's own bootloader, in the STK500 version 1 subset that optiboot (115200
// baud) and the older ATmegaBOOT (57600 baud) both speak; an ATmega168 board's
// bootloader (19200 baud) is only asked for its chip's name. The work is a step
// machine: a window drives Step() from a timer and never blocks, a console
// loop calls it until it returns false. Time and the line are injectable, so
// tests run it against a scripted bootloader without real time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm_device.h"
#include "intel_hex.h"
#include "serial_comm.h"

namespace brindel::programmer {

// The board firmware this program was built with.
const FirmwareImage& BuiltInFirmware();

enum class Stage : std::uint8_t { Opening, Resetting, Reaching, Identifying, Writing, Checking, Done, Failed, Cancelled };
enum class Failure : std::uint8_t {
  None,
  PortMissing,    // no such device
  PortInUse,      // another program holds it
  PortNotOpened,  // any other reason the open failed (permission, not a serial device, ...)
  NoBootloader,   // nothing answered the bootloader's sync at any speed
  WrongChip,      // a bootloader answered, on a chip other than the ATmega328P; nothing written
  LineLost,       // the line went, or the bootloader stopped answering, once writing had begun
  Mismatch,       // the read-back differs from the image
  Cancelled,
  BadFile,        // the firmware file was refused by its checks; no port was opened
};

struct Progress {
  Stage stage = Stage::Opening;
  std::uint32_t baud = 0;  // the speed being tried, 0 before the first
  std::size_t done = 0;    // bytes written (Writing) or checked (Checking)
  std::size_t total = 0;   // bytes to write, and to check
  std::string text;        // one line for the user: "Writing 512 of 1280 bytes at 115200 baud"
};

struct Outcome {
  Failure failure = Failure::None;
  std::string headline;  // names the port: "Programmed the board on /dev/ttyACM0."
  std::string advice;    // what to do next: "Press RUN."
};

// Monotonic time as the programmer sees it, and a pause of at most a slice.
class ProgrammerClock {
 public:
  virtual ~ProgrammerClock() = default;
  virtual std::chrono::milliseconds Now() = 0;
  virtual void Pause(std::chrono::milliseconds span) = 0;
};
// The system's steady clock, pausing by sleeping.
std::shared_ptr<ProgrammerClock> SystemClock();

// Opens a device for the bootloader at one speed: 8N1, raw, no handshake.
using LineOpener =
    std::function<platform::CommHandle(const std::string& devicePath, std::uint32_t baud, platform::OpenFailure* failure)>;
// The real one: platform::OpenDevice (exclusive, with its refusals), then the line settings.
platform::CommHandle OpenBootloaderLine(const std::string& devicePath, std::uint32_t baud,
                                        platform::OpenFailure* failure);

struct ProgrammerHooks {
  LineOpener openLine;                     // default: OpenBootloaderLine
  LineSource comLine;                      // --demo: "ComN" names the settings file does not map reach this line
  std::shared_ptr<ProgrammerClock> clock;  // default: SystemClock()
};

// The speeds tried, in order: optiboot's (Uno R3, newer Nano), the older
// ATmegaBOOT's (older Nano, most clones), then an ATmega168 board's
// (Diecimila, Nano 168), which is only identified: its chip cannot take this
// firmware, and the user is told which chip it is instead of "no bootloader".
struct BootloaderSpeed {
  std::uint32_t baud;
  bool writes;  // false: the signature is read, nothing is ever written
  int tries;    // each try begins with a reset pulse of its own
};
inline constexpr BootloaderSpeed kBootloaderSpeeds[] = {{115200, true, 2}, {57600, true, 2}, {19200, false, 1}};
// How long one Step() waits at most for the line, or pauses.
inline constexpr std::chrono::milliseconds kStepSlice{20};

class BoardProgrammer {
 public:
  // port: a name as RUN takes it ("COM4", "ttyACM0", "/dev/ttyUSB0"), resolved
  // with the settings file's [Ports] section exactly as RUN resolves it.
  BoardProgrammer(std::string port, const FirmwareImage& image, std::filesystem::path settingsFile,
                  ProgrammerHooks hooks = {});
  // A firmware file (firmware_file.h), read and checked here: a file that is
  // refused leaves the programmer finished with BadFile and its reason,
  // having opened nothing.
  BoardProgrammer(std::string port, const std::filesystem::path& firmwareFile, std::filesystem::path settingsFile,
                  ProgrammerHooks hooks = {});
  ~BoardProgrammer();
  BoardProgrammer(const BoardProgrammer&) = delete;
  BoardProgrammer& operator=(const BoardProgrammer&) = delete;

  // A bounded slice of work (at most about kStepSlice of waiting); false once finished.
  bool Step();
  // Stops at the next step: the line is closed, the result is Cancelled.
  void Cancel();

  [[nodiscard]] const Progress& CurrentProgress() const;
  [[nodiscard]] bool Finished() const;
  [[nodiscard]] const Outcome& Result() const;
  // The device path the port name led to (the name itself for an in-process line).
  [[nodiscard]] const std::string& ShownPort() const;

 private:
  class Machine;
  std::unique_ptr<Machine> machine_;
};

// Runs a programmer to the end, printing each new progress line and then the
// one-line result with its advice. Returns 0 only once the read-back matched.
int RunProgrammerInText(BoardProgrammer& programmer, std::ostream& out);

}  // namespace brindel::programmer
