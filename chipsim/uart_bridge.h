// Joins the simulated chip's UART 0 to the master end of a pseudo-terminal
// through the UART's own interrupt lines: what the program writes goes into
// the UART as fast as its receive buffer takes it, what the firmware sends is
// written to the program at once.
#pragma once

#include <cstdint>
#include <deque>

#include <sim_avr.h>

#include "comm_device.h"
#include "event_log.h"

namespace brindel::chipsim {

class UartBridge {
 public:
  UartBridge(avr_t* avr, platform::CommHandle master, EventLog& log);
  ~UartBridge();
  UartBridge(const UartBridge&) = delete;
  UartBridge& operator=(const UartBridge&) = delete;

  [[nodiscard]] int LineFd() const { return master_.Native(); }
  // Reads what the program has written, without waiting, and hands it on.
  void Service();
  // The chip was reset: bytes on their way are lost, and the UART's buffer
  // is empty.
  void ChipReset();
  // Reads what the program has written and drops it, for a chip held in reset.
  void Discard();
  // Bytes with a bad stop bit reach the UART 100 ms after reset.
  void AddNoise(int count);

 private:
  static void OnOutput(avr_irq_t* irq, std::uint32_t value, void* param);
  static void OnRoom(avr_irq_t* irq, std::uint32_t value, void* param);
  static void OnFull(avr_irq_t* irq, std::uint32_t value, void* param);
  static avr_cycle_count_t OnNoiseDue(avr_t* avr, avr_cycle_count_t when, void* param);
  void Feed();

  avr_t* avr_;
  platform::CommHandle master_;
  EventLog& log_;
  avr_irq_t* input_ = nullptr;
  avr_irq_t* output_ = nullptr;
  avr_irq_t* room_ = nullptr;
  avr_irq_t* full_ = nullptr;
  bool uartHasRoom_ = true;
  bool warnedFull_ = false;
  // For the UART, not yet taken: bytes from the program, and noise (a byte
  // with the library's framing-error flag).
  std::deque<std::uint32_t> waiting_;
  int noise_ = 0;
};

}  // namespace brindel::chipsim
