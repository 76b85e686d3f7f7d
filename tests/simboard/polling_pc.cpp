#include "polling_pc.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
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

TickSchedule TickSchedule::Fixed(long gapUs) {
  return {"every " + std::to_string(gapUs) + " us", [gapUs] { return gapUs; }};
}

TickSchedule TickSchedule::Cycle(std::vector<long> gapsUs) {
  std::string name = "in turn";
  for (const long gap : gapsUs) {
    name += ' ';
    name += std::to_string(gap);
  }
  return {name + " us", [gapsUs, next = std::size_t{0}]() mutable { return gapsUs[next++ % gapsUs.size()]; }};
}

TickSchedule TickSchedule::Random(long lowUs, long highUs, std::uint32_t seed) {
  return {"random " + std::to_string(lowUs) + ".." + std::to_string(highUs) + " us, seed " + std::to_string(seed),
          [lowUs, highUs, random = std::mt19937(seed)]() mutable {
            return lowUs + static_cast<long>(random() % static_cast<std::uint32_t>(highUs - lowUs + 1));
          }};
}

TickSchedule TickSchedule::RandomSteps(int lowSteps, int highSteps, std::uint32_t seed, long stepUs) {
  return {"random " + std::to_string(lowSteps) + ".." + std::to_string(highSteps) + " steps of " +
              std::to_string(stepUs) + " us, seed " + std::to_string(seed),
          [lowSteps, highSteps, stepUs, random = std::mt19937(seed)]() mutable {
            return stepUs * (lowSteps + static_cast<long>(random() % static_cast<std::uint32_t>(highSteps - lowSteps + 1)));
          }};
}

namespace {

// The first clock step at or after a time.
long StepAtOrAfter(long us, long stepUs) { return (us + stepUs - 1) / stepUs * stepUs; }

}  // namespace

TickSchedule TickSchedule::SteppedTimer(long periodUs, long stepUs) {
  // Kept as the clock's own time of the last firing; the first is due a
  // period after arming, which happens at a step too.
  return {"timer of " + std::to_string(periodUs) + " us on steps of " + std::to_string(stepUs) + " us",
          [periodUs, stepUs] { return StepAtOrAfter(periodUs, stepUs); }};
}

TickSchedule TickSchedule::SteppedSchedule(long periodUs, long stepUs) {
  return {"schedule of " + std::to_string(periodUs) + " us on steps of " + std::to_string(stepUs) + " us",
          [periodUs, stepUs, due = 0L, fired = 0L]() mutable {
            due += periodUs;
            const long at = StepAtOrAfter(due, stepUs);
            const long gap = at - fired;
            fired = at;
            return gap;
          }};
}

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
  if (!keepInput) {
    line_.Purge();
    copies_.clear();
  }
  SendSpeed();
  nextTickUs_ = line_.NowMs() * 1000 + schedule_.NextGapUs();
}

std::vector<Tick> PollingPc::PollUntil(long endMs) {
  std::vector<Tick> ticks = PollFor(endMs - line_.NowMs());
  line_.WaitUntil(endMs);
  return ticks;
}

std::optional<std::uint8_t> PollingPc::ReadOne() {
  std::optional<std::uint8_t> byte;
  if (copies_.empty()) {
    byte = line_.ReadOne();
  } else {
    byte = copies_.front();
    copies_.pop_front();
  }
  if (byte && doubleCode_) {
    doubleCode_ = false;
    copies_.push_back(*byte);
  }
  return byte;
}

std::vector<Tick> PollingPc::PollFor(long ms) {
  std::vector<Tick> ticks;
  const long end = line_.NowMs() + ms;
  while (NextTickMs() < end) {
    line_.WaitUntil(NextTickMs());
    Tick tick;
    tick.atMs = line_.NowMs();
    tick.waiting = Waiting();
    if (const auto byte = ReadOne()) {
      if (loseCode_) {
        loseCode_ = false;
      } else {
        tick.code = static_cast<char>(*byte);
        SendSpeed();
      }
    }
    ticks.push_back(tick);
    // A timer that fell behind fires at once, then keeps its period.
    nextTickUs_ = std::max(nextTickUs_ + schedule_.NextGapUs(), line_.NowMs() * 1000);
  }
  return ticks;
}

void PollingPc::Pause(long ms) {
  line_.WaitUntil(line_.NowMs() + ms);
  nextTickUs_ = line_.NowMs() * 1000;
}

void PollingPc::SendSpeed() {
  if (loseByte_) {
    loseByte_ = false;
    return;
  }
  line_.Write(speed_);
  if (doubleByte_) {
    doubleByte_ = false;
    line_.Write(speed_);
  }
}

std::string CodesRead(const std::vector<Tick>& ticks) {
  std::string codes;
  for (const Tick& tick : ticks) {
    if (tick.code) codes += *tick.code;
  }
  return codes;
}

::testing::AssertionResult AtMostWaiting(const std::vector<Tick>& ticks, std::size_t from, std::size_t most) {
  for (std::size_t i = from; i < ticks.size(); ++i) {
    if (ticks[i].waiting > most) {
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

// The most ticks in a row from `from` on that read nothing.
std::size_t LongestEmpty(const std::vector<Tick>& ticks, std::size_t from) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = from; i < ticks.size(); ++i) {
    run = ticks[i].code ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

void ExpectStallsAbsorbed(PcLine& line, bool simulated, TickSchedule schedule, Slack slack) {
  PollingPc pc(line, std::move(schedule));
  pc.Run(50);
  const auto steady = pc.PollFor(2500);
  EXPECT_TRUE(AtMostOneWaiting(steady, 0)) << "before any stall";
  EXPECT_LE(EmptyTicks(steady, 0), (simulated ? 0u : 2u) + slack.emptyTicks) << CodesRead(steady);
  struct Stall {
    long ms;
    std::size_t held;  // the code the program held, and the board's resends
  };
  // Resends after 1 s, 2 s more and 4 s more of silence, then no more.
  for (const Stall stall : {Stall{1200, 2}, Stall{3500, 3}, Stall{8000, 4}}) {
    SCOPED_TRACE("stall of " + std::to_string(stall.ms) + " ms");
    pc.Pause(stall.ms);
    const auto after = pc.PollFor(2500);
    ASSERT_GE(after.size(), 10u);
    EXPECT_EQ(after[0].waiting, stall.held);
    // Each poll drains one, with no tick left empty. In real time a poll that
    // comes a few milliseconds late misses one repair: a tick more allowed.
    const std::size_t settled = slack.byFifthTick ? std::max<std::size_t>(4, stall.held - 1) : stall.held - 1;
    EXPECT_TRUE(AtMostOneWaiting(after, simulated ? settled : stall.held + 2));
    EXPECT_LE(EmptyTicks(after, 0), (simulated ? 0u : 2u) + slack.emptyTicks) << CodesRead(after);
  }
}

void ExpectStrayCodesDrained(SimulatedLine& line) {
  PollingPc pc(line);
  pc.Run(50);
  pc.PollFor(1000);
  for (const long stallMs : {0L, 1200L}) {
    SCOPED_TRACE(stallMs == 0 ? "while polling" : "then a stall");
    line.AddStrayCode('A');
    line.AddStrayCode('A');
    if (stallMs > 0) pc.Pause(stallMs);
    const auto after = pc.PollFor(2000);
    // The strays, the board's resend after a stall, and maybe its last answer.
    ASSERT_GE(after[0].waiting, stallMs == 0 ? 2u : 3u);
    EXPECT_TRUE(AtMostOneWaiting(after, after[0].waiting - 1));
    EXPECT_EQ(EmptyTicks(after, 0), 0u) << CodesRead(after);
  }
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
    EXPECT_EQ(FirstCode(ticks), 0u) << CodesRead(ticks);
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

namespace {

// Each tick as the bytes waiting and the code read ('-' for none).
std::string Describe(const std::vector<Tick>& ticks) {
  std::string text;
  for (const Tick& tick : ticks) text += std::to_string(tick.waiting) + (tick.code ? *tick.code : '-') + ' ';
  return text;
}

// The tick from which at most one code waits after a mishap: the fifth. On
// a real clock on a busy machine the program's polls come late by more than
// the few milliseconds the board's repair of an extra code relies on, and
// each late one puts the repair off by a poll: there it gets a few more.
std::size_t SettledBy(bool simulated) { return simulated ? 4 : 8; }

}  // namespace

std::size_t SettledTick(bool simulated) { return SettledBy(simulated); }

namespace {

// From SettledBy on at most one code waits, and from tick flowing on every
// tick reads a code (on a real clock a few may miss).
void ExpectHealed(const std::vector<Tick>& after, std::size_t flowing, bool simulated, Slack slack) {
  EXPECT_TRUE(AtMostWaiting(after, SettledBy(simulated), 2));
  EXPECT_TRUE(AtMostOneWaiting(after, SettledBy(simulated) + slack.oneBehindTicks));
  EXPECT_LE(EmptyTicks(after, flowing), (simulated ? 0u : 3u) + slack.emptyTicks) << Describe(after);
  if (simulated) {
    EXPECT_LE(LongestEmpty(after, flowing), 1u) << Describe(after);
  }
}

}  // namespace

void ExpectMishapsHealed(PcLine& line, bool simulated, TickSchedule schedule, Slack slack) {
  struct Mishap {
    const char* name;
    std::function<void(PollingPc&, long lastTickMs)> happen;  // right after a tick
    std::size_t flowing;  // from this tick after it, a code every tick
  };
  const auto runAgainAt = [](std::vector<long> offsets) {
    return [offsets](PollingPc& pc, long lastTickMs) {
      for (const long offset : offsets) {
        pc.PollUntil(lastTickMs + offset);
        pc.RunAgain();
      }
    };
  };
  const Mishap mishaps[] = {
      {"RUN pressed again just after a poll", runAgainAt({3}), 0},
      {"RUN pressed again mid-way between polls", runAgainAt({50}), 0},
      {"RUN pressed again just before a poll", runAgainAt({97}), 2},
      {"RUN pressed four times, once between each two polls", runAgainAt({40, 140, 240, 340}), 2},
      {"a 2 s stall, then one tick 250 ms late",
       [](PollingPc& pc, long) {
         pc.Pause(2000);
         const auto first = pc.PollFor(1);
         pc.PollUntil(first.back().atMs + PollingPc::kTickMs);
         pc.Pause(250);
       },
       0},
      {"a code doubled on its way", [](PollingPc& pc, long) { pc.DoubleNextCode(); }, 0},
      {"a speed byte doubled on its way", [](PollingPc& pc, long) { pc.DoubleNextSpeedByte(); }, 0},
      {"a code lost on its way", [](PollingPc& pc, long) { pc.LoseNextCode(); }, 13},
      {"a speed byte lost on its way", [](PollingPc& pc, long) { pc.LoseNextSpeedByte(); }, 13},
      {"a code doubled, then a 9 s stall", [](PollingPc& pc, long) {
         pc.DoubleNextCode();
         pc.PollFor(PollingPc::kTickMs);
         pc.Pause(9000);
       }, 0},
  };
  PollingPc pc(line, std::move(schedule));
  pc.Run(1);
  auto before = pc.PollFor(1000);
  for (const Mishap& mishap : mishaps) {
    SCOPED_TRACE(mishap.name);
    mishap.happen(pc, before.back().atMs);
    const auto after = pc.PollFor(2500);
    ASSERT_GE(after.size(), 15u);
    ExpectHealed(after, mishap.flowing, simulated, slack);
    before = after;
  }
}

HealFigures ExpectRandomMishapsHealed(PcLine& line, std::uint32_t seed, long totalMs, bool simulated,
                                      TickSchedule schedule, Slack slack) {
  std::mt19937 random(seed);
  const auto between = [&random](long low, long high) { return low + static_cast<long>(random() % (high - low + 1)); };
  PollingPc pc(line, std::move(schedule));
  pc.Run(static_cast<std::uint8_t>(between(1, 100)));
  HealFigures figures;
  const long end = line.NowMs() + totalMs;
  while (line.NowMs() < end) {
    // A spell of mishaps, a few tens of milliseconds apart...
    std::string spell;
    const long spellEnd = line.NowMs() + between(200, 2000);
    while (line.NowMs() < spellEnd) {
      switch (random() % 10) {
        case 0: pc.LoseNextCode(); spell += " lost-code"; break;
        case 1: pc.LoseNextSpeedByte(); spell += " lost-speed"; break;
        case 2: pc.DoubleNextCode(); spell += " doubled-code"; break;
        case 3: pc.DoubleNextSpeedByte(); spell += " doubled-speed"; break;
        case 4: pc.RunAgain(); spell += " run"; break;
        case 5: {
          const long late = between(20, 400);
          pc.Pause(late);
          spell += " late-" + std::to_string(late);
          break;
        }
        case 6:
          if (random() % 3 == 0) {
            const long stall = between(500, 9000);
            pc.Pause(stall);
            spell += " stall-" + std::to_string(stall);
          }
          break;
        default: break;
      }
      pc.PollUntil(line.NowMs() + between(1, 150));
    }
    pc.ClearMishaps();
    // ...then a calm.
    const long calmMs = between(1500, 6000);
    SCOPED_TRACE("at " + std::to_string(line.NowMs()) + " ms after" + spell);
    const auto calm = pc.PollFor(calmMs);
    EXPECT_GE(calm.size(), 10u);
    if (calm.size() < 10) return figures;
    ++figures.spells;
    figures.worstAtCalm = std::max(figures.worstAtCalm, calm[0].waiting);
    for (std::size_t i = 4; i < calm.size(); ++i) figures.worstFromFifth = std::max(figures.worstFromFifth, calm[i].waiting);
    const std::size_t settled = SettledBy(simulated) + slack.oneBehindTicks;
    for (std::size_t i = settled; i < calm.size(); ++i) {
      figures.worstSettled = std::max(figures.worstSettled, calm[i].waiting);
      ++figures.settledTicks;
      figures.settledEmpty += !calm[i].code;
    }
    EXPECT_TRUE(AtMostWaiting(calm, SettledBy(simulated), 2));
    EXPECT_TRUE(AtMostOneWaiting(calm, settled));
    // Long enough for the resends to bring back a code lost in the spell.
    if (calmMs >= 5000) {
      EXPECT_LE(EmptyTicks(calm, calm.size() - 5), (simulated ? 0u : 2u) + slack.emptyTicks) << Describe(calm);
    }
    if (::testing::Test::HasFailure()) return figures;  // the first spell that fails is the one to read
  }
  // The spells did put the program codes behind, so the calms had work to do.
  EXPECT_GE(figures.worstAtCalm, 2u);
  return figures;
}

SteadyFigures MeasureSteadyPolling(PcLine& line, TickSchedule schedule, long ms) {
  PollingPc pc(line, std::move(schedule));
  pc.Run(50);
  pc.PollFor(1000);
  SteadyFigures figures;
  std::size_t emptyRun = 0;
  for (const Tick& tick : pc.PollFor(ms)) {
    ++figures.ticks;
    figures.worstWaiting = std::max(figures.worstWaiting, tick.waiting);
    emptyRun = tick.code ? 0 : emptyRun + 1;
    figures.empty += !tick.code;
    figures.longestEmpty = std::max(figures.longestEmpty, emptyRun);
  }
  return figures;
}

}  // namespace brindel::test
