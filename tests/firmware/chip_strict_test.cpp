// The simulated chip is as strict as an ATmega328P on a real line: its
// receiver keeps two frames and one in the shift register and overruns
// beyond, receives nothing while it is off, reads a wrong baud as other
// bytes; the watchdog times out at its prescaler's period; LPM wraps at the
// flash's end; the adapter holds bytes for its latency. Small probe
// programs (probes/) show what the chip's own program sees, and a client
// known to be bad fails against Optiboot as it does on a board.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "bootloaders.h"
#include "chip_rig.h"

namespace brindel::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFe = 1 << 4, kDor = 1 << 3;

int CountKind(const std::vector<ChipEvent>& log, ChipEvent::Kind kind) { return CountOf(log, kind); }

std::string Hex(const Bytes& bytes) {
  std::string text;
  char one[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(one, sizeof one, "%02X ", b);
    text += one;
  }
  return text;
}

// Reads until the byte comes, keeping what came after it for the next call;
// false if it does not come within the time.
class LineReader {
 public:
  explicit LineReader(ChipRig& rig) : rig_(rig) {}
  bool Until(std::uint8_t wanted, int ms, Bytes* before = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (!pending_.empty()) {
        const std::uint8_t byte = pending_.front();
        pending_.erase(pending_.begin());
        if (byte == wanted) return true;
        if (before != nullptr) before->push_back(byte);
      }
      if (Clock::now() >= end) return false;
      pending_ = rig_.Receive(20, 1);
    }
  }
  void Forget() { pending_.clear(); }

 private:
  ChipRig& rig_;
  Bytes pending_;
};

// ---- the receiver, as its own program sees it

struct BufferCase {
  const char* name;
  int baud;          // the program's
  Bytes sent;        // at once, while the probe does not read
  Bytes report;      // (status, byte) pairs the probe read
  int overruns;      // lost in the receiver, in the record
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class ReceiverBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(ReceiverBuffer, KeepsWhatTheChipKeeps) {
  const BufferCase& c = GetParam();
  ChipRig rig({}, BRINDEL_RECEIVER_PROBE);
  ASSERT_TRUE(rig.OpenLine());
  ASSERT_TRUE(rig.SetBaud(57600));
  LineReader reader(rig);
  ASSERT_TRUE(reader.Until('R', 2000));
  ASSERT_TRUE(rig.SetBaud(c.baud));
  rig.Send(c.sent);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(rig.SetBaud(57600));
  Bytes report;
  ASSERT_TRUE(reader.Until('E', 2000, &report));
  EXPECT_EQ(Hex(report), Hex(c.report));
  EXPECT_EQ(CountKind(rig.Log(), ChipEvent::Kind::Overrun), c.overruns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverBuffer,
    ::testing::Values(
        BufferCase{"two", 57600, {1, 2}, {0, 1, 0, 2}, 0},
        // The third waits in the shift register.
        BufferCase{"three", 57600, {1, 2, 3}, {0, 1, 0, 2, 0, 3}, 0},
        // The fourth's start bit overruns the third, the fifth's the fourth;
        // the frame after a loss carries DOR0.
        BufferCase{"five", 57600, {1, 2, 3, 4, 5}, {0, 1, 0, 2, kDor, 5}, 2},
        // At a third of the chip's speed a 0x00 is one long low: read as
        // 0x00 with its stop bit low, and nothing after.
        BufferCase{"slow_zero", 19200, {0x00}, {kFe, 0x00}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChipReceiver, ReceivesNothingWhileOff) {
  ChipRig rig({}, BRINDEL_RECEIVER_PROBE);
  ASSERT_TRUE(rig.OpenLine());
  ASSERT_TRUE(rig.SetBaud(57600));
  LineReader reader(rig);
  ASSERT_TRUE(reader.Until('O', 2000));  // the receiver is off for 100 ms now
  rig.Send({7, 8});
  ASSERT_TRUE(reader.Until('R', 2000));
  Bytes report;
  ASSERT_TRUE(reader.Until('E', 2000, &report));
  EXPECT_EQ(Hex(report), "") << "nothing came while the receiver was off";
  const auto log = rig.Log();
  EXPECT_EQ(CountKind(log, ChipEvent::Kind::Lost), 2);
  EXPECT_EQ(CountKind(log, ChipEvent::Kind::Received), 0);
}

// The chip's 57600 read by the program at 115200: each of its bits is two
// of the program's, and what comes is other bytes, with framing errors.
TEST(ChipReceiver, TheProgramAtAnotherBaudReadsOtherBytes) {
  ChipRig rig({}, BRINDEL_RECEIVER_PROBE);
  ASSERT_TRUE(rig.OpenLine());
  ASSERT_TRUE(rig.SetBaud(115200));
  // The first "R" goes out as the chip starts, read at the line's first
  // baud; the next comes 100 ms later.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  rig.DropWaiting();
  const Bytes read = rig.ReceiveFor(700);  // rounds of "R", "E", "O" meanwhile
  ASSERT_FALSE(read.empty());
  for (std::uint8_t byte : read) EXPECT_TRUE(byte != 'R' && byte != 'E' && byte != 'O') << Hex(read);
  int withFramingError = 0;
  for (const ChipEvent& event : rig.Log()) withFramingError += event.kind == ChipEvent::Kind::Host && event.framingError;
  EXPECT_GT(withFramingError, 0);
  // At its own baud the program reads them as sent.
  ASSERT_TRUE(rig.SetBaud(57600));
  LineReader reader(rig);
  EXPECT_TRUE(reader.Until('R', 1000));
}

// ---- the watchdog and the flash

TEST(ChipWatchdog, TimesOutAtThePrescalersPeriod) {
  ChipRig rig({}, BRINDEL_WATCHDOG_PROBE);
  std::vector<std::uint64_t> resets;
  const auto end = Clock::now() + std::chrono::seconds(8);
  while (Clock::now() < end && resets.size() < 8) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    resets.clear();
    for (const ChipEvent& event : rig.Log()) {
      if (event.kind == ChipEvent::Kind::Reset) resets.push_back(event.micros);
    }
  }
  ASSERT_EQ(resets.size(), 8u) << "power-on and seven watchdog resets";
  // 2K cycles of the 128 kHz oscillator for prescaler 0, twice that for each
  // step up (data sheet, "Watchdog Timer Prescale Select"), counted from the
  // WDR before the change, not restarted by it; each after the 16K cycles
  // and 65 ms of start-up that follow the watchdog's reset before the probe
  // runs again (the power-on's first is not held).
  constexpr double kStartUp = 1'000.0 + 65'000.0;
  for (std::size_t step = 0; step < 7; ++step) {
    const double period = 16'000.0 * (1 << step) + (step > 0 ? kStartUp : 0.0);
    EXPECT_NEAR(static_cast<double>(resets[step + 1] - resets[step]), period, 300.0) << "prescaler " << step;
  }
}

TEST(ChipFlash, LpmPastTheEndWrapsRound) {
  ChipRig rig({}, BRINDEL_FLASH_WRAP_PROBE);
  ASSERT_TRUE(rig.OpenLine());
  ASSERT_TRUE(rig.SetBaud(57600));
  EXPECT_EQ(rig.Receive(2000, 3), (Bytes{'W', 'Z', 'V'}));
}

// ---- the adapter

TEST(ChipAdapter, LatencyHoldsTheAnswer) {
  for (const int latency : {0, 16}) {
    SCOPED_TRACE(latency);
    ChipRig rig({"--latency", std::to_string(latency)});
    ASSERT_TRUE(rig.OpenLine());
    ASSERT_TRUE(rig.SetBaud(57600));
    ASSERT_EQ(rig.Receive(1000, 1), Bytes{'A'});
    rig.Send({50});
    ASSERT_EQ(rig.Receive(1000, 1), Bytes{'A'});
    std::vector<std::uint64_t> sent, handed;
    for (const ChipEvent& event : rig.Log()) {
      if (event.kind == ChipEvent::Kind::Sent) sent.push_back(event.micros);
      if (event.kind == ChipEvent::Kind::Host) handed.push_back(event.micros);
    }
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(handed.size(), 2u);
    // The frame's own time on the wire, 9.6 bits at 57600, then the timer.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(static_cast<double>(handed[i] - sent[i]), 167.0 + latency * 1000.0, 30.0) << i;
    }
  }
}

// ---- Optiboot and clients good and bad

// Optiboot flashes its LED three times (6 x 62.5 ms) with its receiver on
// and unread before it reads the line.
class OptibootClient : public ::testing::Test {
 protected:
  OptibootClient() : rig({"--bootloader", BRINDEL_OPTIBOOT_HEX}, "") {}
  void Open(int baud) {
    ASSERT_TRUE(rig.OpenLine());  // resets the chip
    opened = Clock::now();
    ASSERT_TRUE(rig.SetBaud(baud));
  }
  void SendAt(int ms, const Bytes& bytes) {
    std::this_thread::sleep_until(opened + std::chrono::milliseconds(ms));
    rig.Send(bytes);
  }
  // Reads until nothing has come for quietMs.
  Bytes UntilQuiet(int quietMs) {
    Bytes all;
    for (;;) {
      const Bytes got = rig.Receive(quietMs, 1);
      if (got.empty()) return all;
      all.insert(all.end(), got.begin(), got.end());
    }
  }
  ChipRig rig;
  Clock::time_point opened;
};

const Bytes kSync = {0x30, 0x20};
const Bytes kSignature = {0x75, 0x20};
const Bytes kSignatureAnswer = {0x14, 0x1E, 0x95, 0x0F, 0x10};

TEST_F(OptibootClient, SyncEvery100MsOverrunsTheBootloader) {
  Open(115200);
  for (int ms = 50; ms <= 650; ms += 100) SendAt(ms, kSync);
  UntilQuiet(300);
  rig.Send(kSignature);
  const Bytes answer = UntilQuiet(500);
  EXPECT_EQ(answer.size() >= 5 && Bytes(answer.end() - 5, answer.end()) == kSignatureAnswer, false) << Hex(answer);
  const auto log = rig.Log();
  EXPECT_GT(CountKind(log, ChipEvent::Kind::Overrun), 0) << "the LED flashes' syncs overran the receiver";
  EXPECT_GT(CountKind(log, ChipEvent::Kind::Lost), 0) << "the first came in the start-up";
}

TEST_F(OptibootClient, SyncThenQuietThenSyncGetsTheSignature) {
  Open(115200);
  SendAt(50, kSync);
  UntilQuiet(250);
  rig.Send(kSync);
  EXPECT_EQ(Hex(rig.Receive(1000, 2)), Hex({0x14, 0x10}));
  rig.Send(kSignature);
  EXPECT_EQ(Hex(rig.Receive(1000, 5)), Hex(kSignatureAnswer));
  EXPECT_EQ(CountKind(rig.Log(), ChipEvent::Kind::Overrun), 0);
}

// Optiboot speaks 115200 only: at 57600 the same polite client gets nothing
// it can use, and Optiboot reads no sync request.
TEST_F(OptibootClient, HalfTheBaudGetsNothing) {
  Open(57600);
  SendAt(50, kSync);
  const Bytes first = UntilQuiet(250);
  rig.Send(kSync);
  const Bytes second = rig.Receive(500, 2);
  rig.Send(kSignature);
  const Bytes third = rig.Receive(500, 5);
  EXPECT_NE(Hex(second), Hex({0x14, 0x10})) << Hex(first);
  EXPECT_NE(Hex(third), Hex(kSignatureAnswer));
  int syncsRead = 0;
  for (const ChipEvent& event : rig.Log()) syncsRead += event.kind == ChipEvent::Kind::Received && event.byte == 0x30;
  EXPECT_EQ(syncsRead, 0);
}

}  // namespace
}  // namespace brindel::test
