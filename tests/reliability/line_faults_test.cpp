// Faults of the serial line, through the real window (offscreen) and the real
// simulated board: hang-ups, a board that stops reading, floods, random bytes.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "process_stats.h"
#include "pty_peer.h"
#include "state_codes.h"
#include "target_polling.h"
#include "window_rig.h"

namespace brindel {
namespace {

using namespace std::chrono_literals;
using test::BoardProcess;
using test::WindowRig;

using test::kUnderAsan;

// Samples of the window after each tick.
struct TickSample {
  int tick;
  int noReplyTicks;
  QString status;
  int lamps;
  int pedestrians;
  bool box;
};

TEST(LineFaults, BoardHangsUpMidExchangeThenComesBack) {
  WindowRig rig;
  const auto link = rig.cwd.Path() / "board";
  std::vector<TickSample> samples;
  rig.ticks.afterTick = [&] {
    samples.push_back({rig.ticks.Count(), rig.dlg->m_nNoReplyTicks, rig.Status(), rig.LampsShown(), rig.PedestriansShown(), WindowRig::BoxShown()});
  };

  auto board = std::make_unique<BoardProcess>(std::vector<std::string>{"--link", link.string(), "--hang-up-after", "8"});
  ASSERT_FALSE(board->SlavePath().empty());
  rig.MapCom4(link.string());
  rig.Run();
  ASSERT_EQ(rig.Status(), "Target Connected");
  ASSERT_TRUE(rig.WaitUntil([&] { return !board->Running(); }, 5000)) << "the board never hung up";
  EXPECT_EQ(board->ExitStatus(), 0);

  // Three seconds with the line gone: ticks go on, and cost next to nothing
  // (a spin would burn the whole three seconds).
  const double cpuBefore = test::ProcessorTimeMs();
  const int ticksBefore = rig.ticks.Count();
  rig.Pump(3000);
  const double cpuUsed = test::ProcessorTimeMs() - cpuBefore;
  EXPECT_LT(cpuUsed, 1000.0);
  EXPECT_GE(rig.ticks.Count() - ticksBefore, 20);

  // Wait for the sample, which is taken just after the tick that turned it.
  ASSERT_TRUE(rig.WaitUntil(
      [&] { return !samples.empty() && samples.back().status == "Target NOT responding!"; }, 4000));
  // It turned on the 50th tick after the last one that brought a byte, and
  // said "Target responding!" until then.
  // (A board slow to start can already have turned it once before its first
  // answer: only the silence after the last byte counts here.)
  int lastByte = -1;
  std::string counters;
  for (const auto& s : samples) {
    if (s.noReplyTicks == 1) lastByte = s.tick;
    counters += std::to_string(s.noReplyTicks) + (s.status == "Target NOT responding!" ? "! " : " ");
  }
  ASSERT_GT(lastByte, 0) << counters;
  int firstNot = -1;
  for (const auto& s : samples) {
    if (s.tick <= lastByte) continue;
    if (s.status == "Target NOT responding!") {
      firstNot = s.tick;
      break;
    }
    EXPECT_EQ(s.status, "Target responding!") << "tick " << s.tick;
  }
  EXPECT_EQ(firstNot - lastByte, 50) << "no-reply counter per tick: " << counters;

  // The device returns under the same name: the exchange resumes by itself.
  board = std::make_unique<BoardProcess>(std::vector<std::string>{"--link", link.string()});
  ASSERT_FALSE(board->SlavePath().empty());
  EXPECT_TRUE(rig.WaitUntil([&] { return rig.Status() == "Target responding!"; }, 3000));
  EXPECT_TRUE(board->Running());

  for (const auto& s : samples) {
    ASSERT_EQ(s.lamps, 1) << "tick " << s.tick;
    ASSERT_EQ(s.pedestrians, 1) << "tick " << s.tick;
    ASSERT_FALSE(s.box) << "a box came up at tick " << s.tick << " during a quiet reconnect";
  }
}

// A board that stops reading: the line towards it is full, so no speed byte
// can go. The bytes are dropped rather than waited for, so every tick and
// STOP stay prompt (before, each tick waited out the 1 s write time-out).
TEST(LineFaults, BoardThatStopsReadingNeverHoldsTheWindow) {
  WindowRig rig;
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  test::FillTowardsBoard(peer.KeeperFd());
  rig.MapCom4(peer.SlavePath());

  // A heartbeat shows how long the window goes without handling events.
  std::int64_t longestGapMs = 0;
  auto last = std::chrono::steady_clock::now();
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longestGapMs = std::max<std::int64_t>(longestGapMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
    last = now;
  });
  heartbeat.start(10);

  const auto runStart = std::chrono::steady_clock::now();
  rig.Run();  // the speed byte at RUN finds the line full
  const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - runStart).count();
  EXPECT_LT(runMs, 500);
  EXPECT_EQ(rig.Status(), "Target Connected");

  // Twenty codes, each answered into the full line. Loose bound: 20 ticks
  // took 20 s and more when each write waited its time-out.
  const int ticksAtStart = rig.ticks.Count();
  const auto codesStart = std::chrono::steady_clock::now();
  const char codes[] = "EHKLKEHKLKEHKLKEHKLK";
  for (int i = 0; i < 20; ++i) {
    peer.Send(codes[i]);
    ASSERT_TRUE(rig.WaitUntil([&] { return rig.Shown() == test::DisplayFor(codes[i]) && rig.ticks.Count() > ticksAtStart + i; }, 3000))
        << "code " << i;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - codesStart, 5s);
  for (const auto ns : rig.ticks.durationsNs) EXPECT_LT(ns, 500'000'000) << "a tick held the window";
  EXPECT_LT(longestGapMs, 1000);
  EXPECT_EQ(rig.Status(), "Target responding!");

  const auto stopStart = std::chrono::steady_clock::now();
  rig.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 500ms);
  EXPECT_EQ(rig.Status(), "Target Stopped!");
  const int ticksAtStop = rig.ticks.Count();
  rig.Pump(300);
  EXPECT_EQ(rig.ticks.Count(), ticksAtStop);
}

// Keeps the line from the board full of codes "ABC...L" in turn and counts
// the speed bytes coming back.
class Flood {
 public:
  explicit Flood(test::PtyPeer& peer) : peer_(peer), thread_([this] { Loop(); }) {}
  ~Flood() { Finish(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] long Answers() const { return answers_; }
  [[nodiscard]] long Sent() const { return sent_; }

 private:
  void Loop() {
    std::uint8_t block[256];
    while (!stop_) {
      pollfd entry{peer_.MasterFd(), POLLIN | POLLOUT, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      if (entry.revents & POLLIN) {
        const ssize_t got = ::read(peer_.MasterFd(), block, sizeof block);
        if (got > 0) answers_ += got;
      }
      if (entry.revents & POLLOUT) {
        for (auto& b : block) b = static_cast<std::uint8_t>('A' + (sent_ + (&b - block)) % 12);
        const ssize_t put = ::write(peer_.MasterFd(), block, sizeof block);
        if (put > 0) sent_ += put;
      }
    }
  }

  test::PtyPeer& peer_;
  std::atomic<bool> stop_{false};
  std::atomic<long> answers_{0};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

TEST(LineFaults, FloodIsTakenOneCodePerTickWithFlatMemory) {
  WindowRig rig;
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  rig.MapCom4(peer.SlavePath());

  // The n-th tick from the flood's first byte shows the n-th code of the
  // endless "ABC...L". The flood starts after RUN: what waited before the
  // open would be dropped.
  int ticksSeen = 0;
  int wrong = 0;
  std::size_t residentAt10 = 0;
  rig.ticks.afterTick = [&] {
    if (ticksSeen == 0 && rig.dlg->m_nNoReplyTicks != 1) return;  // not flooded yet
    const char expected = static_cast<char>('A' + ticksSeen % 12);
    ++ticksSeen;
    if (rig.Shown() != test::DisplayFor(expected)) ++wrong;
    if (ticksSeen == 10) residentAt10 = test::ResidentKb();
  };
  rig.Run();
  Flood flood(peer);
  ASSERT_TRUE(rig.WaitUntil([&] { return flood.Sent() > 1000; }, 2000));
  ASSERT_TRUE(rig.WaitUntil([&] { return ticksSeen >= 40; }, 8000));
  rig.Stop();
  const std::size_t residentAtEnd = test::ResidentKb();
  rig.Pump(200);
  flood.Finish();

  EXPECT_EQ(wrong, 0) << "some tick did not show the next code in line";
  EXPECT_EQ(rig.Status(), "Target Stopped!");
  // One speed byte at RUN and one per tick: never more than one code a tick.
  EXPECT_EQ(flood.Answers(), ticksSeen + 1);
  EXPECT_GT(flood.Sent(), ticksSeen * 10) << "the line was not flooded";
  if (!kUnderAsan) {
    EXPECT_LT(residentAtEnd, residentAt10 + 2048);  // kB; the sanitizer's quarantine grows by design
  }
}

TEST(LineFaults, RandomBytesAtRandomGapsAreEachShownOrIgnoredAndAnsweredOnce) {
  WindowRig rig;
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  rig.MapCom4(peer.SlavePath());

  std::mutex lock;
  std::vector<std::uint8_t> sent;
  std::vector<std::uint8_t> answers;
  std::atomic<bool> writing{true};
  std::atomic<bool> stop{false};
  std::atomic<bool> opened{false};  // bytes sent before RUN's open would be dropped
  std::thread board([&] {
    while (!opened && !stop) std::this_thread::sleep_for(1ms);
    std::mt19937 random(20261215);
    auto next = std::chrono::steady_clock::now();
    const auto end = next + 4s;
    while (!stop) {
      const auto now = std::chrono::steady_clock::now();
      if (writing && now >= end) writing = false;
      if (writing && now >= next) {
        std::vector<std::uint8_t> bytes(1 + random() % 3);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 'A' + random() % 12);
        {
          std::lock_guard<std::mutex> guard(lock);
          sent.insert(sent.end(), bytes.begin(), bytes.end());
        }
        peer.Send(bytes);
        next = now + std::chrono::milliseconds(random() % 400);
      }
      pollfd entry{peer.MasterFd(), POLLIN, 0};
      if (::poll(&entry, 1, 5) > 0) {
        std::uint8_t got[64];
        const ssize_t n = ::read(peer.MasterFd(), got, sizeof got);
        std::lock_guard<std::mutex> guard(lock);
        if (n > 0) answers.insert(answers.end(), got, got + n);
      }
    }
  });

  // After every tick: one lamp and one pedestrian indicator; a tick that took
  // a byte shows that byte's state, or leaves the display for a non-code.
  std::mt19937 sliderRandom(7);
  std::vector<int> expectedAnswers = {50};  // RUN's byte
  std::size_t taken = 0;
  auto display = rig.Shown();
  int badTicks = 0;
  int slider = 50;
  rig.ticks.afterTick = [&] {
    if (rig.LampsShown() != 1 || rig.PedestriansShown() != 1) ++badTicks;
    if (rig.dlg->m_nNoReplyTicks == 1) {
      std::uint8_t byte = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        byte = taken < sent.size() ? sent[taken] : 0;
      }
      ++taken;
      if (IsStateCode(static_cast<signed char>(byte))) display = test::DisplayFor(static_cast<char>(byte));
      if (rig.Shown() != display) ++badTicks;
      expectedAnswers.push_back(slider);
    }
    slider = 1 + static_cast<int>(sliderRandom() % 100);
    rig.SetSlider(slider);
  };
  rig.Run();
  opened = true;
  const bool drained = rig.WaitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return !writing && taken == sent.size() && answers.size() == expectedAnswers.size();
      },
      15000);
  rig.Stop();
  stop = true;
  board.join();

  ASSERT_TRUE(drained) << "took " << taken << " of " << sent.size() << " bytes, " << answers.size() << " answers";
  EXPECT_GT(sent.size(), 20u);
  EXPECT_EQ(badTicks, 0);
  EXPECT_EQ(std::vector<int>(answers.begin(), answers.end()), expectedAnswers);
}

// The real board's fault modes, a couple of seconds each: whatever it does,
// every tick leaves exactly one lamp and one pedestrian indicator shown, the
// window hears it, and no box comes up.
TEST(LineFaults, RealBoardFaultModes) {
  const std::vector<std::vector<std::string>> modes = {
      {"--invalid-every", "2"},
      {"--burst", "64"},
      {"--delay", "150"},
      {"--never-read"},
      {"--burst", "5", "--invalid-every", "3", "--delay", "40"},
  };
  for (const auto& mode : modes) {
    std::string name;
    for (const auto& part : mode) name += part + " ";
    SCOPED_TRACE(name);
    WindowRig rig;
    BoardProcess board(mode);
    ASSERT_FALSE(board.SlavePath().empty());
    rig.MapCom4(board.SlavePath());
    int bad = 0;
    int responding = 0;
    bool box = false;
    rig.ticks.afterTick = [&] {
      if (rig.LampsShown() != 1 || rig.PedestriansShown() != 1) ++bad;
      if (rig.Status() == "Target responding!") ++responding;
      box = box || WindowRig::BoxShown();
    };
    rig.Run();
    rig.Pump(2000);
    rig.Stop();
    EXPECT_GE(rig.ticks.Count(), 12);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(responding, 0);
    EXPECT_FALSE(box);
    EXPECT_TRUE(board.Running());
  }
}

// Pseudo-terminal numbers are handed out again as soon as they are free. A
// window whose board hung up must not take the next pseudo-terminal that gets
// the same number (another program's line, or someone's terminal) for its board.
// Disabled until the hang-up recovery stops reopening a pseudo-terminal's path.
TEST(LineFaults, HungUpPseudoTerminalNumberGoingToAnotherIsLeftAlone) {
  WindowRig rig;
  auto first = std::make_unique<test::PtyPeer>();
  ASSERT_TRUE(first->Ok());
  const std::string path = first->SlavePath();
  rig.MapCom4(path);
  rig.Run();
  ASSERT_EQ(rig.Status(), "Target Connected");
  first->HangUp();
  ASSERT_TRUE(rig.WaitUntil([&] { return rig.ticks.Count() >= 2; }, 2000));

  // Take pseudo-terminals until one gets the number that was freed.
  std::vector<std::unique_ptr<test::PtyPeer>> others;
  test::PtyPeer* reuse = nullptr;
  for (int i = 0; i < 20 && reuse == nullptr; ++i) {
    others.push_back(std::make_unique<test::PtyPeer>());
    if (others.back()->SlavePath() == path) reuse = others.back().get();
  }
  if (reuse == nullptr) GTEST_SKIP() << "the number " << path << " was not handed out again here";
  rig.Pump(1500);  // more than the once-a-second retry
  EXPECT_TRUE(reuse->Receive(100).empty()) << "the window wrote its speed byte into another program's line";
}

}  // namespace
}  // namespace brindel
