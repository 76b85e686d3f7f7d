// The simulated line, bit by bit: what a receiver reads of a sender at
// another baud, checked against the ATmega328P data sheet's table of the
// receiver's tolerance, and the adapter's latency timer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapter_latency.h"
#include "uart_line.h"

namespace brindel::chipsim {
namespace {

constexpr double kClock = 16'000'000.0;

// Bytes whose stop bit lies next to 0 bits on both sides: the first to fail.
const std::vector<std::uint8_t> kHardBytes = {0x00, 0x00, 0x7F, 0x00, 0x55, 0x00, 0x00, 0x80, 0x00};

// Reads the bytes as the receiver does, with the sender started at every
// phase of the receiver's sample clock; true if every phase read them all.
bool ReadRightAtEveryPhase(double rate, ReceiverClock receiver) {
  const double senderBit = receiver.bitCycles / rate;
  const double tick = receiver.bitCycles / receiver.samplesPerBit;
  for (int phase = 0; phase < 16; ++phase) {
    const auto frames = BackToBack(kHardBytes, 1000 + tick * phase / 16.0, senderBit);
    const auto read = ReadLine(frames, senderBit, receiver);
    if (read.size() != kHardBytes.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i].byte != kHardBytes[i] || read[i].framingError) return false;
    }
  }
  return true;
}

// Data sheet, USART0, "Asynchronous Operational Range": the ratio of the
// sender's rate to the receiver's that 8 data bits tolerate at most.
struct RangeCase {
  const char* mode;
  int samplesPerBit;
  double slowest;  // Rslow
  double fastest;  // Rfast
};

TEST(ChipLine, TheReceiverToleratesWhatTheDataSheetSays) {
  for (const RangeCase& range : {RangeCase{"normal", 16, 0.9536, 1.0458}, RangeCase{"U2X0", 8, 0.9600, 1.0390}}) {
    SCOPED_TRACE(range.mode);
    const ReceiverClock receiver{kClock / 57600, range.samplesPerBit};
    EXPECT_TRUE(ReadRightAtEveryPhase(1.0, receiver));
    EXPECT_TRUE(ReadRightAtEveryPhase(range.slowest + 0.004, receiver));
    EXPECT_TRUE(ReadRightAtEveryPhase(range.fastest - 0.004, receiver));
    EXPECT_FALSE(ReadRightAtEveryPhase(range.fastest + 0.004, receiver));
    // Slow senders fail a little beyond the table, whose formula takes the
    // first of the stop bit's three samples rather than their majority
    // (144/152 of the rate at most, both speeds).
    EXPECT_FALSE(ReadRightAtEveryPhase(0.944, receiver));
  }
}

// Optiboot's 115200 is UBRR0 16 with U2X0: 117647 baud, 2.1% fast, inside
// the range; the firmware's 57600 is 34 with U2X0, 0.8% slow.
TEST(ChipLine, ArduinoSpeedsAreReadBothWays) {
  struct Case {
    int host;
    int ubrr;
  };
  for (const Case& c : {Case{115200, 16}, Case{57600, 34}}) {
    SCOPED_TRACE(c.host);
    const ReceiverClock chip{(c.ubrr + 1) * 8.0, 8};
    const ReceiverClock host{kClock / c.host, 16};
    const std::vector<std::uint8_t> bytes = {0x30, 0x20, 0x75, 0x20, 0x00, 0xFF, 0x14, 0x1E, 0x95, 0x0F, 0x10};
    for (const auto& [senderBit, receiver] : {std::pair{host.bitCycles, chip}, std::pair{chip.bitCycles, host}}) {
      const auto read = ReadLine(BackToBack(bytes, 777, senderBit), senderBit, receiver);
      ASSERT_EQ(read.size(), bytes.size());
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(read[i].byte, bytes[i]) << i;
        EXPECT_FALSE(read[i].framingError) << i;
      }
    }
  }
}

// A program at 57600 talking to Optiboot (117647): half the speed reads as
// other bytes, and no sync request comes through.
TEST(ChipLine, HalfTheSpeedGivesNoUsableByte) {
  const ReceiverClock optiboot{17 * 8.0, 8};
  const double host = kClock / 57600;
  const std::vector<std::uint8_t> sync = {0x30, 0x20, 0x30, 0x20};
  const auto read = ReadLine(BackToBack(sync, 0, host), host, optiboot);
  ASSERT_FALSE(read.empty());
  std::string seen;
  int framingErrors = 0;
  for (const ReadFrame& frame : read) {
    seen += std::to_string(frame.byte) + (frame.framingError ? "! " : " ");
    framingErrors += frame.framingError;
    EXPECT_FALSE(frame.byte == 0x30 && !frame.framingError) << seen;
  }
  EXPECT_GT(framingErrors, 0) << seen;
  // And the answer at 117647 read by the program at 57600: no 0x14 0x10.
  const ReceiverClock program{host, 16};
  const auto answer = ReadLine(BackToBack({0x14, 0x10}, 0, optiboot.bitCycles), optiboot.bitCycles, program);
  for (const ReadFrame& frame : answer) EXPECT_FALSE(frame.byte == 0x14 && !frame.framingError);
}

// The receiver reads a frame once its stop bit's middle samples are in, so
// a reading up to a moment gives only the frames complete by then, and the
// rest at the next look, none twice.
TEST(ChipLine, ReadsAsFarAsTheLineIsKnown) {
  const double bit = kClock / 57600;
  LineReceiver line(bit, {bit, 16});
  const auto frames = BackToBack({1, 2, 3}, 100, bit);
  for (const LineFrame& frame : frames) line.Add(frame);
  const auto first = line.ReadUntil(100 + 15 * bit);  // the first frame and a half
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].byte, 1);
  EXPECT_NEAR(first[0].done, 100 + 9.625 * bit, bit / 16 + 1) << "the stop bit's 10th sample";
  EXPECT_NEAR(first[0].startSample, 100, bit / 16 + 1);
  const auto rest = line.ReadUntil(1e9);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].byte, 2);
  EXPECT_EQ(rest[1].byte, 3);
  // A sender cut off mid-frame leaves the line high: the rest reads as ones.
  LineReceiver cut(bit, {bit, 16});
  cut.Add({0, 0x00});
  cut.CutAt(4.5 * bit);  // after data bit 3
  const auto read = cut.ReadUntil(1e9);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].byte, 0xF8);
  EXPECT_FALSE(read[0].framingError);
}

TEST(ChipLine, TheAdapterHoldsBytesForItsLatencyOrAPacket) {
  constexpr double kMs = 16'000;
  AdapterLatency held(16 * kMs);
  EXPECT_FALSE(held.Due());
  held.Add('a', 1000);
  held.Add('b', 1000 + 3 * kMs);
  ASSERT_TRUE(held.Due());
  EXPECT_EQ(*held.Due(), 1000 + 16 * kMs) << "from the first byte waiting, not the last";
  EXPECT_EQ(held.Take(), (std::vector<std::uint16_t>{'a', 'b'}));
  EXPECT_FALSE(held.Due());
  for (std::size_t i = 0; i < kAdapterPacketBytes; ++i) held.Add(static_cast<std::uint16_t>(i), 5000 + i);
  ASSERT_TRUE(held.Due());
  EXPECT_EQ(*held.Due(), 5000) << "a full packet goes at once";
  EXPECT_EQ(held.Take().size(), kAdapterPacketBytes);

  AdapterLatency none(0);
  none.Add('x', 42);
  ASSERT_TRUE(none.Due());
  EXPECT_EQ(*none.Due(), 42);
}

}  // namespace
}  // namespace brindel::chipsim
