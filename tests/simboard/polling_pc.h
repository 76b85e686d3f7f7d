// A PC side that keeps the window's polling rules to the letter, to hold
// either board to: a speed byte at RUN; every 100 ms one byte read and, when
// one came, one speed byte back. It runs on a line with a real clock (a
// pseudo-terminal) or on a simulated one (a board's rules in-process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brindel::test {

// The program's end of a line to a board.
class PcLine {
 public:
  virtual ~PcLine() = default;
  // Drops what waits in the input, as the window does when it opens the port.
  virtual void Purge() = 0;
  virtual void Write(std::uint8_t byte) = 0;
  // One byte, if one is there or comes within the window's read wait (20 ms).
  virtual std::optional<std::uint8_t> ReadOne() = 0;
  // Bytes waiting in the input.
  virtual std::size_t Waiting() = 0;
  // Lets time run to ms after the line's start.
  virtual void WaitUntil(long ms) = 0;
  virtual long NowMs() = 0;
};

// A line on a pseudo-terminal or device the test holds open, on the wall clock.
class FdLine : public PcLine {
 public:
  explicit FdLine(int fd);
  void Purge() override;
  void Write(std::uint8_t byte) override;
  std::optional<std::uint8_t> ReadOne() override;
  std::size_t Waiting() override;
  void WaitUntil(long ms) override;
  long NowMs() override;

 private:
  int fd_;
  long startNs_;
};

// A board's rules in-process, stepped one simulated millisecond at a time.
// Whatever it sends lands in the input at once, as a byte on the wire does
// within a fifth of a millisecond.
class SimulatedLine : public PcLine {
 public:
  // A byte in the input that the board did not send: one code too many.
  void AddStrayCode(std::uint8_t byte) { input_.push_back(byte); }
  void Purge() override { input_.clear(); }
  void Write(std::uint8_t byte) override { ToBoard(byte); }
  std::optional<std::uint8_t> ReadOne() override;
  std::size_t Waiting() override { return input_.size(); }
  void WaitUntil(long ms) override;
  long NowMs() override { return now_; }

 protected:
  virtual void ToBoard(std::uint8_t byte) = 0;
  // The board's work for the millisecond that has just begun (NowMs()).
  virtual void RunMillisecond() = 0;
  void FromBoard(std::uint8_t byte) { input_.push_back(byte); }

 private:
  void Step();
  long now_ = 0;
  std::deque<std::uint8_t> input_;
};

struct Tick {
  long atMs = 0;
  std::size_t waiting = 0;   // bytes in the input as the tick began
  std::optional<char> code;  // the byte it read
};

// When the program's timer fires: the gap to each next tick, in
// microseconds so that a clock of 15.625 ms steps is kept exactly. The
// window asks for 100 ms; what it gets depends on the system's timer.
class TickSchedule {
 public:
  static constexpr long kWindowsClockStepUs = 15'625;  // Windows' default timer resolution, 64 Hz

  // Every gap the same.
  static TickSchedule Fixed(long gapUs);
  // The gaps in turn, round and round.
  static TickSchedule Cycle(std::vector<long> gapsUs);
  // Each gap drawn evenly from lowUs..highUs, from a fixed seed.
  static TickSchedule Random(long lowUs, long highUs, std::uint32_t seed);
  // A timer re-armed for periodUs each time it fires, on a clock that moves
  // in steps: it fires at the first step at or after it is due, so the
  // period stretches to whole steps (SetTimer(100): 7 steps, 109.375 ms).
  static TickSchedule SteppedTimer(long periodUs, long stepUs = kWindowsClockStepUs);
  // Ticks due on a steady schedule of periodUs, each fired at the first step
  // at or after it is due: gaps of 6 and 7 steps that average 100 ms.
  static TickSchedule SteppedSchedule(long periodUs, long stepUs = kWindowsClockStepUs);
  // Each gap a whole number of clock steps drawn evenly from lowSteps..highSteps.
  static TickSchedule RandomSteps(int lowSteps, int highSteps, std::uint32_t seed, long stepUs = kWindowsClockStepUs);

  [[nodiscard]] long NextGapUs() { return next_(); }
  [[nodiscard]] const std::string& Name() const { return name_; }

 private:
  TickSchedule(std::string name, std::function<long()> next) : name_(std::move(name)), next_(std::move(next)) {}
  std::string name_;
  std::function<long()> next_;
};

class PollingPc {
 public:
  // What the window asks of its timer.
  static constexpr long kTickMs = 100;

  explicit PollingPc(PcLine& line) : PollingPc(line, TickSchedule::Fixed(kTickMs * 1000)) {}
  PollingPc(PcLine& line, TickSchedule schedule) : line_(line), schedule_(std::move(schedule)) {}

  // RUN: the port opened (what waited is dropped, unless keepInput: a board
  // that reset at the open sends after it) and the speed byte sent.
  void Run(std::uint8_t speed, bool keepInput = false);
  // Ticks for the time.
  std::vector<Tick> PollFor(long ms);
  // Ticks due before endMs (line time), then waits until it.
  std::vector<Tick> PollUntil(long endMs);
  // No ticks for the time: a stalled program, or STOP. The first tick after
  // it comes at once, as a timer's that was held up does.
  void Pause(long ms);
  // The next code read vanishes, as if lost on its way: not seen, not answered.
  void LoseNextCode() { loseCode_ = true; }
  // The next speed byte never reaches the board.
  void LoseNextSpeedByte() { loseByte_ = true; }
  // The next code read arrives twice: the copy waits to be read next.
  void DoubleNextCode() { doubleCode_ = true; }
  // The next speed byte reaches the board twice.
  void DoubleNextSpeedByte() { doubleByte_ = true; }
  // RUN pressed while polling: the port is already open, so nothing is
  // dropped, and the speed byte goes out on it between two ticks.
  void RunAgain() { SendSpeed(); }
  // Mishaps asked for and not yet happened are called off.
  void ClearMishaps() { loseCode_ = loseByte_ = doubleCode_ = doubleByte_ = false; }

 private:
  void SendSpeed();
  std::size_t Waiting() { return copies_.size() + line_.Waiting(); }
  std::optional<std::uint8_t> ReadOne();

  // The next tick's time: the schedule's, on the line's millisecond clock.
  long NextTickMs() const { return (nextTickUs_ + 999) / 1000; }

  PcLine& line_;
  TickSchedule schedule_;
  std::uint8_t speed_ = 50;
  long nextTickUs_ = 0;
  bool loseCode_ = false;
  bool loseByte_ = false;
  bool doubleCode_ = false;
  bool doubleByte_ = false;
  std::deque<std::uint8_t> copies_;  // doubled codes, ahead of the line's input
};

// What a test lets a host's timer cost over one whose ticks are evenly
// apart: ticks whose gaps vary leave a poll without a code now and then,
// and a drain may take a tick longer to find the gap it must outlast.
// Gaps that vary at random hide a code too many until a hold happens to
// outlast the next gap: the window may stay one code behind (two waiting)
// a few ticks after the fifth.
struct Slack {
  std::size_t emptyTicks = 0;  // ticks without a code allowed beyond the even timer's, in each stretch checked
  bool byFifthTick = false;    // after a stall, at most one code waits from the fifth tick, not one tick per code held
  std::size_t oneBehindTicks = 0;  // ticks after the settled one with two codes waiting allowed, never more
};

// The codes the ticks read, in order.
std::string CodesRead(const std::vector<Tick>& ticks);
// From tick `from` on, never more than `most` codes waited as a tick began.
::testing::AssertionResult AtMostWaiting(const std::vector<Tick>& ticks, std::size_t from, std::size_t most);
inline ::testing::AssertionResult AtMostOneWaiting(const std::vector<Tick>& ticks, std::size_t from) {
  return AtMostWaiting(ticks, from, 1);
}
// The index of the first tick that read a code, or ticks.size().
std::size_t FirstCode(const std::vector<Tick>& ticks);

// What every board must do for such a PC; each checks with EXPECTs. On a real
// clock a tick may be late, so only the simulated line is held to every tick
// bringing a code.
void ExpectStallsAbsorbed(PcLine& line, bool simulated, TickSchedule schedule = TickSchedule::Fixed(100'000),
                          Slack slack = {});
// Codes too many in flight, however they came, are drained by the polls
// themselves, and after a stall too.
void ExpectStrayCodesDrained(SimulatedLine& line);
// Mishaps that once left the program a code or more behind the board for
// good: each leaves at most one code waiting from the fifth tick after it,
// and the codes flowing again.
void ExpectMishapsHealed(PcLine& line, bool simulated, TickSchedule schedule = TickSchedule::Fixed(100'000),
                         Slack slack = {});
// What the calms after the spells of mishaps showed.
struct HealFigures {
  std::size_t spells = 0;
  std::size_t worstAtCalm = 0;    // codes waiting at the calm's first tick
  std::size_t worstSettled = 0;   // codes waiting at a tick from the settled tick on (SettledTick)
  std::size_t worstFromFifth = 0; // codes waiting at a tick from the fifth on
  std::size_t settledTicks = 0;   // ticks from the settled tick on
  std::size_t settledEmpty = 0;   // of them, ticks that read no code
};
// Spells of random stalls, late ticks, lost and doubled bytes both ways and
// RUN pressed again, from a fixed seed, each followed by a calm in which the
// same holds.
HealFigures ExpectRandomMishapsHealed(PcLine& line, std::uint32_t seed, long totalMs, bool simulated,
                                      TickSchedule schedule = TickSchedule::Fixed(100'000), Slack slack = {});
// Polling with nothing going wrong, after a second to settle in.
struct SteadyFigures {
  std::size_t ticks = 0;
  std::size_t empty = 0;        // ticks that read no code
  std::size_t longestEmpty = 0; // of them, the most in a row
  std::size_t worstWaiting = 0; // codes waiting as a tick began
};
SteadyFigures MeasureSteadyPolling(PcLine& line, TickSchedule schedule, long ms);
void ExpectRunAfterStopStartsAtOnce(PcLine& line);
void ExpectLostBytesRecovered(PcLine& line);
void ExpectEveryPhaseSeen(PcLine& line, std::uint8_t speed, long phaseMs, bool simulated);
// The tick after a mishap from which at most one code waits: the fifth on
// a simulated clock; on a real one, a few later.
std::size_t SettledTick(bool simulated);
// A board that resets when the port opens (Uno, Nano): the RUN byte is lost
// in its start-up, and the code it says at power-up waits to be read.
void ExpectPowerUpCodeStartsTheExchange(PcLine& line, bool simulated);

}  // namespace brindel::test
