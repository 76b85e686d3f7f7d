// A soak of some minutes: the window against the real board in turn in every
// fault mode, with hang-ups and returns, STOP and RUN at random, failed opens
// and slider moves. Run it under AddressSanitizer (leaks are reported at exit)
// or valgrind; BRINDEL_SOAK_SECONDS sets the length (300 by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "process_stats.h"
#include "window_rig.h"

namespace brindel {
namespace {

using test::BoardProcess;
using test::WindowRig;

TEST(Soak, EveryFaultModeInTurnForMinutes) {
  const char* setting = std::getenv("BRINDEL_SOAK_SECONDS");
  const int seconds = setting != nullptr ? std::atoi(setting) : 300;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const std::vector<std::vector<std::string>> modes = {
      {},
      {"--invalid-every", "2"},
      {"--burst", "64"},
      {"--delay", "150"},
      {"--never-read"},
      {"--stop-after", "20"},
      {"--hang-up-after", "15"},
      {"--burst", "5", "--invalid-every", "3", "--delay", "40"},
  };
  std::mt19937 random(4242);
  // Qt opens a few descriptors of its own the first time they are needed (the
  // first message box brings its helpers): the count is taken once every
  // mode and a failed open have been through.
  std::size_t descriptorsAfterWarmUp = 0;
  int episodes = 0;
  long ticks = 0;
  long bad = 0;
  {
    WindowRig rig;
    test::BoxCloser boxes;
    const auto link = rig.cwd.Path() / "board";
    rig.ticks.afterTick = [&] {
      ++ticks;
      if (rig.LampsShown() != 1 || rig.PedestriansShown() != 1) ++bad;
      if (random() % 20 == 0) rig.SetSlider(1 + static_cast<int>(random() % 100));
    };
    while (std::chrono::steady_clock::now() < end) {
      const auto& mode = modes[static_cast<std::size_t>(episodes) % modes.size()];
      ++episodes;
      std::vector<std::string> args = {"--link", link.string()};
      args.insert(args.end(), mode.begin(), mode.end());
      auto board = std::make_unique<BoardProcess>(args);
      ASSERT_FALSE(board->SlavePath().empty());
      rig.MapCom4(link.string());
      rig.Run();
      const int steps = 3 + static_cast<int>(random() % 6);
      for (int step = 0; step < steps; ++step) {
        rig.Pump(500 + static_cast<int>(random() % 1000));
        switch (random() % 6) {
          case 0:
            rig.Stop();
            rig.Run();
            break;
          case 1:
            rig.Run();  // while running: refused, the box closes itself
            break;
          case 2:
            if (!board->Running()) board = std::make_unique<BoardProcess>(std::vector<std::string>{"--link", link.string()});
            break;
          default:
            break;
        }
      }
      if (episodes % 4 == 0) {
        rig.Stop();
        rig.MapCom4((rig.cwd.Path() / "missing").string());
        rig.Run();  // fails with the box
        rig.Pump(300);
      }
      rig.Stop();
      if (episodes == static_cast<int>(modes.size())) descriptorsAfterWarmUp = test::OpenDescriptorCount();
      if (episodes > static_cast<int>(modes.size())) {
        ASSERT_EQ(test::OpenDescriptorCount(), descriptorsAfterWarmUp) << "after episode " << episodes;
      }
    }
  }
  std::printf("soak: %d episodes, %ld ticks, %ld bad\n", episodes, ticks, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_GT(ticks, seconds * 5L);
  EXPECT_GT(episodes, static_cast<int>(modes.size())) << "too short to compare descriptors";
}

}  // namespace
}  // namespace brindel
