// brindel-board-sim: the board firmware on a simulated ATmega328P, its UART on
// a pseudo-terminal, so Brindel and the tests can talk to the real firmware.
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "auto_reset.h"
#include "chip.h"
#include "event_log.h"
#include "led_watch.h"
#include "modem_line_protocol.h"
#include "modem_lines.h"
#include "options.h"
#include "pseudo_terminal.h"
#include "pty_host_end.h"
#include "real_time.h"
#include "resets.h"
#include "serial_comm.h"
#include "uart_bridge.h"
#include "watchdog_timing.h"

namespace {

// Set from the signal handler, which a lock-free atomic allows.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int /*signal*/) { stopRequested = true; }

// Without SA_RESTART, so a wait on the line returns at once to see the stop.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brindel;
  std::string error;
  const auto options = chipsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "brindel-board-sim: %s\n%s", error.c_str(), chipsim::kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(chipsim::kUsage, stdout);
    return 0;
  }
  CatchStopSignals();

  chipsim::AvrPtr avr = chipsim::LoadChip(options->firmware, options->bootloader, &error);
  if (!avr) {
    std::fprintf(stderr, "brindel-board-sim: %s\n", error.c_str());
    return 1;
  }
  chipsim::EventLog log;
  if (!options->logPath.empty() && !log.Open(options->logPath)) {
    std::fprintf(stderr, "brindel-board-sim: cannot write %s\n", options->logPath.c_str());
    return 1;
  }
  auto pty = platform::OpenPseudoTerminal(TargetLineSettings(), &error);
  if (!pty) {
    std::fprintf(stderr, "brindel-board-sim: no pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  // The slave stays open here too, so the program may close and reopen it
  // (STOP, RUN) without the chip's end seeing a hang-up.
  const platform::CommHandle keeper = std::move(pty->slave);

  // The watchdog's time-out after a change of its prescaler, as the chip's.
  chipsim::WatchdogTiming watchdogTiming(avr.get());
  chipsim::LedWatch leds(avr.get(), log);
  chipsim::Resets resets(avr.get(), log, leds);
  chipsim::PtyHostEnd host(std::move(pty->master));
  chipsim::UartBridge bridge(avr.get(), host, log, options->latencyMs);
  // An Uno (a bootloader given) resets whenever its line is opened.
  std::unique_ptr<chipsim::AutoReset> autoReset;
  if (!options->bootloader.empty()) {
    // And whenever a program asserts DTR, if it calls through the modem-line shim.
    std::string modemDir = options->modemLinesDir;
    if (const char* fromEnv = std::getenv(chipsim::kModemLinesEnv); modemDir.empty() && fromEnv != nullptr) {
      modemDir = fromEnv;
    }
    std::unique_ptr<chipsim::ModemLines> modemLines;
    if (!modemDir.empty()) modemLines = chipsim::ModemLines::Serve(modemDir, pty->slavePath, avr.get(), log, &error);
    if (!modemDir.empty() && !modemLines) {
      std::fprintf(stderr, "brindel-board-sim: %s\n", error.c_str());
      return 1;
    }
    autoReset = chipsim::AutoReset::Watch(pty->slavePath, std::move(modemLines), avr.get(), resets, bridge, &error);
    if (!autoReset) {
      std::fprintf(stderr, "brindel-board-sim: %s\n", error.c_str());
      return 1;
    }
    host.AlsoWaitOn(autoReset->Fd());
  }
  if (options->noiseBytes > 0) bridge.AddNoise(options->noiseBytes);
  if (options->watchdogAtReset) chipsim::StartWatchdog(avr.get());
  chipsim::RealTimeRunner runner(avr.get(), bridge, resets, autoReset.get(), stopRequested);

  std::printf("%s\n", pty->slavePath.c_str());
  std::fflush(stdout);
  const int status = runner.Run();
  if (status != 0) std::fprintf(stderr, "brindel-board-sim: the firmware %s\n", runner.Ending().c_str());
  return status;
}
