// A serial line between two UARTs, bit by bit: frames a sender puts on the
// wire at its own baud (idle high, start bit 0, 8 data bits LSB first, stop
// bit 1), read back by a receiver at another baud the way the ATmega328P's
// receiver reads them (data sheet, USART0, "Asynchronous Data Reception"):
//
// - It samples the line 16 times a bit (8 with U2X0) on its own clock. When
//   idle, a sample at 0 after one at 1 (the falling edge) is sample 1 of the
//   start bit; samples 8, 9, 10 (4, 5, 6 with U2X0) decide each bit by
//   majority, counted on from that sample: the start bit (a 1 there rejects
//   it as a spike), the 8 data bits and the first stop bit. A stop bit read
//   as 0 is a framing error (FE0). The next start bit's first low sample may
//   be the stop bit's last majority sample ("Stop Bit Sampling and Next Start
//   Bit Sampling"); that gives the table's Rfast for both speeds. Rslow comes
//   out at 94.7% where the table says 95.4% (normal) and 96.0% (U2X0): its
//   formula takes the first of the three stop-bit samples, not their majority.
// - The frame is complete, and the receive flag rises, at that last sample.
//
// So a baud mismatch gives what the other side really reads: inside the data
// sheet's "Recommended maximum receiver baud rate error" range the bytes come
// through, beyond it they come as other bytes, often with FE0 set. Times are
// in clock cycles of the simulated chip (16 MHz), as doubles.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace brindel::chipsim {

inline constexpr int kBitsPerFrame = 10;  // 8N1: start, 8 data, stop

// A frame as sent: its start bit begins at start, every bit lasts bitCycles.
struct LineFrame {
  double start = 0;
  std::uint8_t byte = 0;
  // The sender stopped driving here (a reset): the line is idle from then on.
  double cutAt = INFINITY;
};

// A frame as read.
struct ReadFrame {
  double startSample = 0;  // sample 1 of its start bit: the receiver saw it begin
  double done = 0;         // the stop bit's last majority sample: complete
  std::uint8_t byte = 0;
  bool framingError = false;
};

struct ReceiverClock {
  double bitCycles = 0;    // cycles per bit at the receiver's baud
  int samplesPerBit = 16;  // 16, or 8 for an ATmega with U2X0
};

// Reads a sender's frames as they come. Frames must be added in time order,
// none overlapping the one before (a sender starts a frame when the last
// one has gone); the line is idle (1) outside them.
class LineReceiver {
 public:
  LineReceiver(double senderBitCycles, ReceiverClock receiver);

  void Add(LineFrame frame);
  // The sender stops at the time given: the frame on the line then is cut.
  void CutAt(double time);
  // The frames read completely from what the line carried before horizon,
  // the moment up to which it is known; later ones wait for a later call.
  std::vector<ReadFrame> ReadUntil(double horizon);
  [[nodiscard]] double SenderBitCycles() const { return senderBit_; }
  [[nodiscard]] const ReceiverClock& Receiver() const { return receiver_; }

 private:
  [[nodiscard]] int Level(double time) const;
  // The first sample at or after from that reads 0 after one that read 1.
  [[nodiscard]] bool NextFallingSample(double from, double* sample) const;
  void Forget(double before);

  double senderBit_;
  ReceiverClock receiver_;
  std::deque<LineFrame> frames_;
  double lookFrom_ = 0;  // where the next start bit is looked for
};

// The pure form: every frame of the byte stream as the receiver reads it.
std::vector<ReadFrame> ReadLine(const std::vector<LineFrame>& frames, double senderBitCycles, ReceiverClock receiver);

// Back-to-back frames of the bytes from start on, at the bit time given.
std::vector<LineFrame> BackToBack(const std::vector<std::uint8_t>& bytes, double start, double bitCycles);

}  // namespace brindel::chipsim
