#include "polling_pc.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace brindel::test {
namespace {

// The window's read waits this long for a byte.
constexpr int kReadWaitMs = 20;

long SteadyNs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace

FdLine::FdLine(int fd) : fd_(fd), startNs_(SteadyNs()) {}

void FdLine::Purge() { ::tcflush(fd_, TCIFLUSH); }

void FdLine::Write(std::uint8_t byte) { EXPECT_EQ(::write(fd_, &byte, 1), 1) << "speed byte not written"; }

std::optional<std::uint8_t> FdLine::ReadOne() {
  pollfd entry{fd_, POLLIN, 0};
  if (::poll(&entry, 1, kReadWaitMs) <= 0) return std::nullopt;
  std::uint8_t byte = 0;
  if (::read(fd_, &byte, 1) != 1) return std::nullopt;
  return byte;
}

std::size_t FdLine::Waiting() {
  int count = 0;
  return ::ioctl(fd_, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
}

void FdLine::WaitUntil(long ms) {
  const long left = ms - NowMs();
  if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

long FdLine::NowMs() { return (SteadyNs() - startNs_) / 1'000'000; }

std::optional<std::uint8_t> SimulatedLine::ReadOne() {
  for (int waited = 0; input_.empty() && waited < kReadWaitMs; ++waited) Step();
  if (input_.empty()) return std::nullopt;
  const std::uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

void SimulatedLine::WaitUntil(long ms) {
  while (now_ < ms) Step();
}

void SimulatedLine::Step() {
  ++now_;
  RunMillisecond();
}

void PollingPc::Run(std::uint8_t speed, bool keepInput) {
  speed_ = speed;
  if (!keepInput) line_.Purge();
  SendSpeed();
  nextTickMs_ = line_.NowMs() + kTickMs;
}

std::vector<Tick> PollingPc::PollFor(long ms) {
  std::vector<Tick> ticks;
  const long end = line_.NowMs() + ms;
  while (nextTickMs_ < end) {
    line_.WaitUntil(nextTickMs_);
    Tick tick;
    tick.atMs = line_.NowMs();
    tick.waiting = line_.Waiting();
    if (const auto byte = line_.ReadOne()) {
      if (loseCode_) {
        loseCode_ = false;
      } else {
        tick.code = static_cast<char>(*byte);
        SendSpeed();
      }
    }
    ticks.push_back(tick);
    // A timer that fell behind fires at once, then keeps its period.
    nextTickMs_ = std::max(nextTickMs_ + kTickMs, line_.NowMs());
  }
  return ticks;
}

void PollingPc::Pause(long ms) {
  line_.WaitUntil(line_.NowMs() + ms);
  nextTickMs_ = line_.NowMs();
}

void PollingPc::SendSpeed() {
  if (loseByte_) {
    loseByte_ = false;
    return;
  }
  line_.Write(speed_);
}

std::string CodesRead(const std::vector<Tick>& ticks) {
  std::string codes;
  for (const Tick& tick : ticks) {
    if (tick.code) codes += *tick.code;
  }
  return codes;
}

::testing::AssertionResult AtMostOneWaiting(const std::vector<Tick>& ticks, std::size_t from) {
  for (std::size_t i = from; i < ticks.size(); ++i) {
    if (ticks[i].waiting > 1) {
      return ::testing::AssertionFailure() << ticks[i].waiting << " bytes waited at tick " << i << " (" << ticks[i].atMs
                                           << " ms); codes read: " << CodesRead(ticks);
    }
  }
  return ::testing::AssertionSuccess();
}

std::size_t FirstCode(const std::vector<Tick>& ticks) {
  const auto found = std::find_if(ticks.begin(), ticks.end(), [](const Tick& tick) { return tick.code.has_value(); });
  return static_cast<std::size_t>(found - ticks.begin());
}

namespace {

// Ticks from `from` on that read nothing.
std::size_t EmptyTicks(const std::vector<Tick>& ticks, std::size_t from) {
  std::size_t empty = 0;
  for (std::size_t i = from; i < ticks.size(); ++i) empty += !ticks[i].code;
  return empty;
}

}  // namespace

void ExpectStallsAbsorbed(PcLine& line, bool simulated) {
  PollingPc pc(line);
  pc.Run(50);
  const auto steady = pc.PollFor(2500);
  EXPECT_TRUE(AtMostOneWaiting(steady, 0)) << "before any stall";
  EXPECT_LE(EmptyTicks(steady, 0), simulated ? 0u : 2u) << CodesRead(steady);
  for (const long stallMs : {1200L, 3000L, 6000L}) {
    SCOPED_TRACE("stall of " + std::to_string(stallMs) + " ms");
    pc.Pause(stallMs);
    const auto after = pc.PollFor(2500);
    ASSERT_GE(after.size(), 10u);
    // The board's resend came on top of the code the stalled program held.
    EXPECT_EQ(after[0].waiting, 2u);
    EXPECT_TRUE(AtMostOneWaiting(after, simulated ? 1 : 3));
    if (simulated) {
      // The resend's answer waits for two quiet polls, then a code every tick.
      EXPECT_EQ(EmptyTicks(after, 3), 0u) << CodesRead(after);
    }
  }
}

void ExpectStrayCodesDrainedByAStall(SimulatedLine& line) {
  PollingPc pc(line);
  pc.Run(50);
  pc.PollFor(1000);
  line.AddStrayCode('A');
  line.AddStrayCode('A');
  const auto behind = pc.PollFor(1000);
  EXPECT_EQ(behind.back().waiting, 3u) << "each code read is answered: the strays stay";
  pc.Pause(1500);
  const auto after = pc.PollFor(2500);
  EXPECT_EQ(after[0].waiting, 4u);
  EXPECT_TRUE(AtMostOneWaiting(after, 3));
  EXPECT_EQ(EmptyTicks(after, 6), 0u) << CodesRead(after);
}

void ExpectRunAfterStopStartsAtOnce(PcLine& line) {
  PollingPc pc(line);
  pc.Run(20);
  const auto first = pc.PollFor(1000);
  EXPECT_EQ(FirstCode(first), 0u) << "first RUN";
  EXPECT_TRUE(AtMostOneWaiting(first, 0));
  // Shorter than the board's silence, and longer: then the board has resent
  // its code, and that one too was dropped when the port opened again.
  for (const long stopMs : {500L, 5000L}) {
    SCOPED_TRACE("STOP for " + std::to_string(stopMs) + " ms");
    pc.Pause(stopMs);
    pc.Run(20);
    const auto ticks = pc.PollFor(1500);
    EXPECT_LE(FirstCode(ticks), stopMs < 1000 ? 0u : 3u) << CodesRead(ticks);
    EXPECT_TRUE(AtMostOneWaiting(ticks, 0));
    EXPECT_LE(EmptyTicks(ticks, 4), 1u) << CodesRead(ticks);
  }
}

void ExpectLostBytesRecovered(PcLine& line) {
  PollingPc pc(line);
  pc.Run(50);
  pc.PollFor(1000);
  for (const bool codeLost : {true, false}) {
    SCOPED_TRACE(codeLost ? "a code lost on its way to the PC" : "a speed byte lost on its way to the board");
    if (codeLost) {
      pc.LoseNextCode();
    } else {
      pc.LoseNextSpeedByte();
    }
    const auto ticks = pc.PollFor(3000);
    ASSERT_GE(ticks.size(), 25u);
    // The resend after a second of silence brings the exchange back.
    EXPECT_LE(FirstCode({ticks.begin() + 1, ticks.end()}), 15u) << CodesRead(ticks);
    EXPECT_TRUE(AtMostOneWaiting(ticks, 0));
    EXPECT_LE(EmptyTicks(ticks, 20), 1u) << CodesRead(ticks);
  }
}

void ExpectEveryPhaseSeen(PcLine& line, std::uint8_t speed, long phaseMs, bool simulated) {
  PollingPc pc(line);
  pc.Run(speed);
  // The dark phase, then E H K L and back to K.
  const auto ticks = pc.PollFor(6 * phaseMs + 300);
  const std::string codes = CodesRead(ticks);
  for (const char code : {'E', 'H', 'K', 'L'}) {
    EXPECT_NE(codes.find(code), std::string::npos) << code << " in " << codes;
  }
  EXPECT_TRUE(AtMostOneWaiting(ticks, 0));
  if (!simulated) return;
  // Each phase between the first and the last seen stood on two ticks or more.
  for (std::size_t start = codes.find_first_not_of(codes[0]); start != std::string::npos;) {
    const std::size_t end = codes.find_first_not_of(codes[start], start);
    if (end == std::string::npos) break;
    EXPECT_GE(end - start, 2u) << codes[start] << " at " << start << " in " << codes;
    start = end;
  }
}

void ExpectPowerUpCodeStartsTheExchange(PcLine& line, bool simulated) {
  PollingPc pc(line);
  pc.LoseNextSpeedByte();
  pc.Run(50, /*keepInput=*/true);
  const auto ticks = pc.PollFor(1500);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0].code, 'A');
  EXPECT_LE(EmptyTicks(ticks, 0), simulated ? 0u : 1u) << CodesRead(ticks);
  EXPECT_TRUE(AtMostOneWaiting(ticks, 0));
}

}  // namespace brindel::test
