// A firmware file run on the simulated ATmega328P (chipsim/), on a line that
// the window polls as it polls a real board. On Linux the chip is
// brindel-board-sim, a child process behind a pseudo-terminal, which records
// the chip's LEDs and the bytes it sends in a log; Poll() reads what is new
// there and whether the simulator still runs. On Windows the chip runs on a
// thread of this program (chipsim/in_process_chip.h) behind a line inside it;
// Poll() takes its state. Neither ever waits.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#ifdef _WIN32
#include "serial_comm.h"

namespace brindel::chipsim {
class InProcessChip;
}  // namespace brindel::chipsim
#endif

namespace brindel {

// How long a simulated chip may send nothing, while it is polled, before the
// window says so.
inline constexpr std::chrono::seconds kSimulatedChipSilence{5};

#ifndef _WIN32
// Where the simulator is: BRINDEL_BOARD_SIM when set, else beside this
// program (a build tree), else in ../lib/brindel from its folder (an install).
std::filesystem::path SimulatorPath();
#endif

class SimulatedChip {
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit SimulatedChip(Key /*only Start*/);
  // The five LEDs, in led_pins.h's order: red, amber, green, walk, don't walk.
  using Leds = std::array<bool, 5>;

#ifdef _WIN32
  // Checks the file as the programmer does (firmware_file.h), then loads it
  // at address 0 of the chip, which runs once its line is first opened.
  // Nothing, with *error saying why, when either fails.
  static std::unique_ptr<SimulatedChip> Start(const std::filesystem::path& firmware, std::string* error);
  // The chip's serial line, for the window's port (one open at a time).
  [[nodiscard]] LineSource Line() const;
#else
  // Checks the file as the programmer does (firmware_file.h), then starts the
  // simulator on it. Nothing, with *error saying why, when either fails.
  static std::unique_ptr<SimulatedChip> Start(const std::filesystem::path& firmware, std::string* error,
                                              const std::filesystem::path& simulator = SimulatorPath());
  // The chip's serial line: the pseudo-terminal's slave (/dev/pts/N).
  [[nodiscard]] const std::string& LinePath() const { return m_linePath; }
#endif
  ~SimulatedChip();  // ends the simulator
  SimulatedChip(const SimulatedChip&) = delete;
  SimulatedChip& operator=(const SimulatedChip&) = delete;

  [[nodiscard]] const std::filesystem::path& Firmware() const { return m_firmware; }

  // Reads the log's new lines (Linux) or the chip's state (Windows), and
  // looks whether the simulator still runs.
  void Poll();
  [[nodiscard]] const Leds& LedsLit() const { return m_leds; }
  // Bytes the chip has sent so far.
  [[nodiscard]] std::uint64_t BytesSent() const { return m_sent; }
  // Since the chip last sent a byte (or since the start, before the first).
  [[nodiscard]] std::chrono::steady_clock::duration SilentFor() const;
  // Once the simulator has ended by itself: why, in words; else nothing.
  [[nodiscard]] const std::optional<std::string>& Ended() const { return m_ended; }

 private:
#ifdef _WIN32
  std::unique_ptr<chipsim::InProcessChip> m_chip;
#else
  void ReadLog();
  void Finish(int status);

  pid_t m_pid = -1;
  std::filesystem::path m_dir;  // the log and the simulator's standard error
  std::string m_linePath;
  std::uintmax_t m_logRead = 0;  // bytes of the log already read
  std::string m_partialLine;
#endif
  std::filesystem::path m_firmware;
  Leds m_leds{};
  std::uint64_t m_sent = 0;
  std::chrono::steady_clock::time_point m_lastSent;
  std::optional<std::string> m_ended;
};

// What the window says of a simulated chip while it polls it, or nothing when
// all is well: "the simulated chip has sent nothing for 5 s".
std::optional<std::string> SimulatedChipWarning(const SimulatedChip& chip, bool polling);

// "Brindel — simulated ATmega328P running traffic_light.hex"
std::string SimulatedChipCaption(const std::filesystem::path& firmware);

}  // namespace brindel
