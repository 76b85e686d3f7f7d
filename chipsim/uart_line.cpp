#include "uart_line.h"

#include <algorithm>
#include <cmath>

namespace brindel::chipsim {

namespace {

int BitOf(const LineFrame& frame, int index) {
  if (index == 0) return 0;                       // start
  if (index == kBitsPerFrame - 1) return 1;       // stop
  return (frame.byte >> (index - 1)) & 1;         // data, LSB first
}

}  // namespace

LineReceiver::LineReceiver(double senderBitCycles, ReceiverClock receiver)
    : senderBit_(senderBitCycles), receiver_(receiver) {}

void LineReceiver::Add(LineFrame frame) { frames_.push_back(frame); }

void LineReceiver::CutAt(double time) {
  for (LineFrame& frame : frames_) frame.cutAt = std::min(frame.cutAt, time);
}

int LineReceiver::Level(double time) const {
  // The last frame starting at or before time.
  auto after = std::upper_bound(frames_.begin(), frames_.end(), time,
                                [](double t, const LineFrame& frame) { return t < frame.start; });
  if (after == frames_.begin()) return 1;
  const LineFrame& frame = *std::prev(after);
  if (time >= frame.cutAt) return 1;
  const double into = (time - frame.start) / senderBit_;
  const int index = static_cast<int>(std::floor(into));
  if (index >= kBitsPerFrame) return 1;
  return BitOf(frame, index);
}

bool LineReceiver::NextFallingSample(double from, double* sample) const {
  const double tick = receiver_.bitCycles / receiver_.samplesPerBit;
  // Falling edges in time order: the start bits, and 1-to-0 steps inside frames.
  for (const LineFrame& frame : frames_) {
    if (frame.start + kBitsPerFrame * senderBit_ < from) continue;
    int previous = 1;
    for (int i = 0; i < kBitsPerFrame; ++i) {
      const int bit = BitOf(frame, i);
      const double edge = frame.start + i * senderBit_;
      if (previous == 1 && bit == 0 && edge + senderBit_ > from && edge < frame.cutAt) {
        // The receiver's samples fall on its own clock, counted from cycle 0.
        const double at = std::ceil(std::max(edge, from) / tick) * tick;
        // A low shorter than a sample may slip between two samples.
        if (Level(at) == 0 && Level(at - tick) == 1) {
          *sample = at;
          return true;
        }
      }
      previous = bit;
    }
  }
  return false;
}

void LineReceiver::Forget(double before) {
  while (!frames_.empty() && frames_.front().start + kBitsPerFrame * senderBit_ < before) frames_.pop_front();
}

std::vector<ReadFrame> LineReceiver::ReadUntil(double horizon) {
  std::vector<ReadFrame> read;
  const int perBit = receiver_.samplesPerBit;
  const double tick = receiver_.bitCycles / perBit;
  const int middle = perBit / 2;  // samples middle, +1, +2: 8, 9, 10 or 4, 5, 6
  for (;;) {
    double first = 0;
    if (!NextFallingSample(lookFrom_, &first)) break;
    auto majority = [&](int bit) {
      int ones = 0;
      for (int k = 0; k < 3; ++k) ones += Level(first + (bit * perBit + middle - 1 + k) * tick);
      return ones >= 2 ? 1 : 0;
    };
    const double startDecided = first + (middle + 1) * tick;
    if (startDecided >= horizon) break;
    if (majority(0) == 1) {  // a spike, not a start bit
      lookFrom_ = startDecided;
      continue;
    }
    const double done = first + ((kBitsPerFrame - 1) * perBit + middle + 1) * tick;
    if (done >= horizon) break;
    ReadFrame frame;
    frame.startSample = first;
    frame.done = done;
    for (int bit = 0; bit < 8; ++bit) frame.byte = static_cast<std::uint8_t>(frame.byte | (majority(bit + 1) << bit));
    frame.framingError = majority(kBitsPerFrame - 1) == 0;
    read.push_back(frame);
    // The next start bit's first low sample may be the stop bit's last
    // majority sample itself: that gives the data sheet's Rfast for both
    // speeds ("Asynchronous Operational Range").
    lookFrom_ = done - tick / 2;
  }
  Forget(std::min(lookFrom_, horizon));
  return read;
}

std::vector<ReadFrame> ReadLine(const std::vector<LineFrame>& frames, double senderBitCycles, ReceiverClock receiver) {
  LineReceiver line(senderBitCycles, receiver);
  for (const LineFrame& frame : frames) line.Add(frame);
  return line.ReadUntil(INFINITY);
}

std::vector<LineFrame> BackToBack(const std::vector<std::uint8_t>& bytes, double start, double bitCycles) {
  std::vector<LineFrame> frames;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    frames.push_back({start + static_cast<double>(i) * kBitsPerFrame * bitCycles, bytes[i]});
  }
  return frames;
}

}  // namespace brindel::chipsim
