// Joins the simulated chip's UART 0 to the program's end of its line (a
// pseudo-terminal's master, or a line inside the program: host_end.h) as a
// serial line and a USB-serial adapter would:
//
// - What the program writes goes onto the line at the program's baud (the
//   slave's settings, which tcgetattr on the master reads), one frame after
//   the other, and reaches the chip's receiver (uart_receiver.h) as its own
//   clock samples it (uart_line.h): at the line's pace, and garbled when the
//   two bauds are too far apart.
// - What the chip sends goes out at its baud (UBRR0, U2X0) and is read by
//   the program's UART, sampled at the program's baud the same way; the
//   bytes it reads, framing errors or not, are passed on (a framing error
//   cannot travel through a pseudo-terminal: the byte read is given, and the
//   record notes "fe"), after the adapter's latency timer (adapter_latency.h).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include <sim_avr.h>

#include "adapter_latency.h"
#include "event_log.h"
#include "host_end.h"
#include "uart_line.h"
#include "uart_receiver.h"

namespace brindel::chipsim {

class UartBridge {
 public:
  UartBridge(avr_t* avr, HostEnd& host, EventLog& log, int latencyMs = 0);
  ~UartBridge();
  UartBridge(const UartBridge&) = delete;
  UartBridge& operator=(const UartBridge&) = delete;

  [[nodiscard]] HostEnd& Host() const { return host_; }
  // Reads what the program has written, without waiting, and puts it on the
  // line from now on (the chip's cycle; inside a sleep, the cycle reached).
  void Service() { ServiceAt(avr_->cycle); }
  void ServiceAt(avr_cycle_count_t now);
  // The chip was reset: bytes on their way are lost.
  void ChipReset();
  // Reads what the program has written and drops it, for a chip held in reset.
  void Discard();
  // Bytes with a bad stop bit reach the UART 100 ms after reset.
  void AddNoise(int count);

 private:
  struct Arrival {
    ReadFrame frame;
    bool started = false;  // its start bit has been seen
  };
  static void OnOutput(avr_irq_t* irq, std::uint32_t value, void* param);
  static avr_cycle_count_t OnToChipDue(avr_t* avr, avr_cycle_count_t when, void* param);
  static avr_cycle_count_t OnToHostDue(avr_t* avr, avr_cycle_count_t when, void* param);
  static avr_cycle_count_t OnNoiseDue(avr_t* avr, avr_cycle_count_t when, void* param);
  void ReadToChip(double now);
  void ReadToHost(double now);
  void ScheduleToChip();
  void ScheduleToHost();
  void At(double cycle, avr_cycle_timer_t timer);
  void WriteToProgram(const std::vector<std::uint16_t>& bytes);

  avr_t* avr_;
  HostEnd& host_;
  EventLog& log_;
  UartReceiver receiver_;
  avr_irq_t* output_ = nullptr;
  bool warnedFull_ = false;

  // Program to chip: the line, what the chip's receiver read of it, and
  // when the line is free again (the last frame's end).
  std::optional<LineReceiver> toChip_;
  std::deque<Arrival> arrivals_;
  double toChipFree_ = 0;
  double toChipLastLook_ = 0;  // after this, nothing on the line is left unread
  // Chip to program, the same, and the adapter.
  std::optional<LineReceiver> toHost_;
  std::deque<ReadFrame> toHostRead_;
  double toHostFree_ = 0;
  double toHostLastLook_ = 0;
  AdapterLatency adapter_;
  int noise_ = 0;
};

}  // namespace brindel::chipsim
