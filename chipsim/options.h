// The simulated chip's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brindel::chipsim {

struct Options {
  std::string firmware;    // the ELF or .hex file to load; may be empty with a bootloader
  std::string bootloader;  // .hex in the boot section; empty: none
  std::string logPath;   // event log (LEDs, bytes); empty: none
  std::string modemLinesDir;  // where to serve the modem-line shim; empty: BRINDEL_MODEM_LINES, if set
  int noiseBytes = 0;            // bytes with a bad stop bit soon after reset
  bool watchdogAtReset = false;  // the watchdog runs from reset
  int latencyMs = 0;             // the USB-serial adapter's latency timer, 0..16
  bool help = false;
};

inline constexpr const char* kUsage =
    "usage: brindel-board-sim [--log FILE] [--latency MS] FIRMWARE.elf\n"
    "       brindel-board-sim --bootloader BOOT.hex [--log FILE] [--latency MS] [FIRMWARE.elf|FIRMWARE.hex]\n"
    "Runs the board firmware on a simulated ATmega328P at 16 MHz in real time, its UART\n"
    "on a new pseudo-terminal whose path is the first line of output, until SIGTERM or SIGINT.\n"
    "  --bootloader BOOT.hex\n"
    "               an Arduino Uno: the chip starts in this bootloader, and every open\n"
    "               of the line resets it; without FIRMWARE the application is blank\n"
    "  --log FILE   record LED changes, resets and the bytes in and out, one line each\n"
    "  --modem-lines DIR\n"
    "               with --bootloader: answer the modem-line calls of programs run with\n"
    "               the shim (LD_PRELOAD) and BRINDEL_MODEM_LINES=DIR; asserting DTR\n"
    "               resets the chip (default: DIR from BRINDEL_MODEM_LINES, if set)\n"
    "  --noise N    N bytes (1..255) with a bad stop bit reach the UART 100 ms after\n"
    "               reset, as when a cable is plugged in\n"
    "  --watchdog-at-reset\n"
    "               the watchdog runs from reset (1 s) with its reset flag set, as\n"
    "               a bootloader may leave it\n"
    "  --latency MS the USB-serial adapter's latency timer (0..16, default 0): bytes from\n"
    "               the chip wait until MS ms after the first of them, or until 62 wait\n"
    "The chip's receiver is the ATmega328P's: bytes come at the line's pace (10 bits at\n"
    "the baud the program set), two wait in UDR0 and one in the shift register, more\n"
    "overrun (DOR0); none are received before the firmware sets RXEN0; a baud that is\n"
    "not the chip's (UBRR0, U2X0) beyond what its receiver tolerates gives other bytes\n"
    "and framing errors, both ways. The watchdog times out at its prescaler's period,\n"
    "and LPM and SPM wrap at the flash's end. chipsim/README.md says where each comes from.\n";

// The options, or empty with one line in error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

}  // namespace brindel::chipsim
