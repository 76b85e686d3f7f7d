// The USB-serial adapter's latency timer (FTDI application note AN232B-04,
// "Data Throughput, Latency and Handshaking"): bytes from the chip wait in
// the adapter until 62 are waiting (a 64-byte USB packet less its two status
// bytes) or the timer runs out, counted from the first byte that waits; then
// all that wait go to the program at once. A latency of 0 holds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brindel::chipsim {

inline constexpr std::size_t kAdapterPacketBytes = 62;
inline constexpr int kLargestLatencyMs = 16;

class AdapterLatency {
 public:
  explicit AdapterLatency(double latencyCycles) : latency_(latencyCycles) {}

  // A byte read (16 bits: a flag above the byte travels along with it) from the chip at the time given.
  void Add(std::uint16_t byte, double at) {
    if (waiting_.empty()) firstAt_ = at;
    waiting_.push_back(byte);
  }
  // When the waiting bytes go to the program: at once when a packet is full
  // or nothing is held; none when nothing waits.
  [[nodiscard]] std::optional<double> Due() const {
    if (waiting_.empty()) return std::nullopt;
    if (waiting_.size() >= kAdapterPacketBytes || latency_ <= 0) return firstAt_;
    return firstAt_ + latency_;
  }
  // The bytes that go, emptying the buffer.
  std::vector<std::uint16_t> Take() {
    std::vector<std::uint16_t> out;
    out.swap(waiting_);
    return out;
  }

 private:
  double latency_;
  double firstAt_ = 0;
  std::vector<std::uint16_t> waiting_;
};

}  // namespace brindel::chipsim
