// The firmware on the simulated chip (brindel-board-sim) as a child process:
// the program's end of its line, and the chip's record of LEDs and bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "target_process.h"

namespace brindel::test {

using Bytes = std::vector<std::uint8_t>;

// One line of the chip's record.
struct ChipEvent {
  enum class Kind { Leds, Received, Noise, Sent, Reset, Lost, Overrun, Host, AppStarted, Lines };
  std::uint64_t micros = 0;  // simulated time since reset
  Kind kind = Kind::Leds;
  std::array<bool, 7> display{};  // Leds: the window's indicators these LEDs correspond to
  int byte = 0;                   // Received, Noise, Sent, Lost, Overrun, Host
  bool framingError = false;      // Host: the program's UART read it with a bad stop bit
  std::string cause;              // Reset: power-on, external, watchdog
  bool dtr = false;               // Lines: the program's modem lines asserted
  bool rts = false;
};

// The seven indicators (kIndicators order) a code shows, from the window's table.
std::array<bool, 7> IndicatorsFor(char code);

class ChipRig {
 public:
  // The firmware's ELF unless another file is named; none for an empty name
  // (a blank chip, with a bootloader).
  explicit ChipRig(std::vector<std::string> extraArgs = {}, std::string firmware = BRINDEL_FIRMWARE_ELF);
  ~ChipRig();
  ChipRig(const ChipRig&) = delete;
  ChipRig& operator=(const ChipRig&) = delete;

  [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }
  // Where the chip serves its modem lines (--modem-lines): a program run
  // with WithModemLines(ModemLinesDir(), ...) sets its DTR, and so does this
  // process with the shim preloaded (ModemLinesDirOfThisProcess).
  [[nodiscard]] const std::string& ModemLinesDir() const { return modemLinesDir_; }
  TargetProcess& Process() { return *process_; }

  // Opens the slave as the program would; false (with a failure) if it cannot.
  bool OpenLine();
  void CloseLine();
  // Drops what waited in the line before now, as the program does at its open.
  void DropWaiting();
  // Sets the line's baud, as a program does (8N1, raw, as the chip opens it).
  bool SetBaud(int baud);
  // The open slave, for a PC side of the test's own.
  [[nodiscard]] int LineFd() const { return line_; }
  void Send(const Bytes& bytes);
  // Reads for up to waitMs, returning early once count bytes have come.
  Bytes Receive(int waitMs, std::size_t count);
  // Everything that comes within the time.
  Bytes ReceiveFor(int ms) { return Receive(ms, SIZE_MAX); }

  [[nodiscard]] std::vector<ChipEvent> Log() const;

 private:
  std::string logPath_;
  std::string modemLinesDir_;
  std::unique_ptr<TargetProcess> process_;
  std::string slavePath_;
  int line_ = -1;
};

// One directory for the modem lines of every chip this process starts, named
// in its BRINDEL_MODEM_LINES (set here unless given already), so that a
// program in the process with the modem-line shim preloaded (the Qt window)
// reaches the chip's lines, and so does every child.
const std::string& ModemLinesDirOfThisProcess();

// Every code the chip sent named exactly the phase its LEDs showed at that
// moment, and the LEDs never showed a state no code names.
::testing::AssertionResult LedsMatchEveryCode(const std::vector<ChipEvent>& log);

// The codes the chip sent, in order.
std::string SentCodes(const std::vector<ChipEvent>& log);
// The LED changes, in order.
std::vector<ChipEvent> LedChanges(const std::vector<ChipEvent>& log);
// The events from the application's last start on, led by the LEDs' state
// then: what the firmware did, without what a bootloader said before it.
std::vector<ChipEvent> SinceAppStarted(const std::vector<ChipEvent>& log);
// How many events of the kind the record has.
int CountOf(const std::vector<ChipEvent>& log, ChipEvent::Kind kind);

}  // namespace brindel::test
