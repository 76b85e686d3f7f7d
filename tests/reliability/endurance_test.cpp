// Thousands of RUN/STOP and failed-open cycles through the window's buttons:
// descriptors back to where they started, resident memory flat.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "process_stats.h"
#include "pty_peer.h"
#include "window_rig.h"

namespace brindel {
namespace {

using test::WindowRig;

using test::kUnderAsan;

TEST(Endurance, ThousandsOfRunStopCyclesKeepDescriptorsAndMemoryFlat) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  const std::size_t descriptorsBefore = test::OpenDescriptorCount();
  {
    WindowRig rig;
    rig.MapCom4(peer.SlavePath());
    test::BoxCloser boxes;
    std::size_t residentAfterWarmUp = 0;
    std::size_t received = 0;
    constexpr int kCycles = 3000;
    for (int i = 0; i < kCycles; ++i) {
      rig.Run();
      ASSERT_EQ(rig.Status(), "Target Connected") << "cycle " << i;
      if (i % 2 == 0) {
        rig.Run();  // RUN while running: refused with the box, the first handle kept
        ASSERT_EQ(rig.Status(), "Connection to Target Failed !");
      }
      rig.Stop();
      ASSERT_EQ(rig.Status(), "Target Stopped!");
      if (i % 100 == 0) {
        received += peer.Receive(0).size();  // speed bytes
        QApplication::processEvents();
      }
      if (i == 300) residentAfterWarmUp = test::ResidentKb();
    }
    const std::size_t residentAtEnd = test::ResidentKb();
    if (!kUnderAsan) {
      EXPECT_LT(residentAtEnd, residentAfterWarmUp + 1024) << "kB";
    }
    EXPECT_EQ(boxes.Closed(), kCycles / 2);
    // Every RUN sent its speed byte: the refused one on the kept handle.
    received += peer.Receive(200).size();
    EXPECT_EQ(received, static_cast<std::size_t>(kCycles + kCycles / 2));
  }
  EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore);
}

TEST(Endurance, FailedOpensWithTheRealBoxKeepDescriptorsAndMemoryFlat) {
  const std::size_t descriptorsBefore = test::OpenDescriptorCount();
  {
    WindowRig rig;
    rig.MapCom4((rig.cwd.Path() / "no-board-here").string());
    test::BoxCloser boxes;
    std::size_t residentAfterWarmUp = 0;
    constexpr int kCycles = 400;
    for (int i = 0; i < kCycles; ++i) {
      rig.Run();
      ASSERT_EQ(rig.Status(), "Connection to Target Failed !") << "cycle " << i;
      rig.Stop();
      if (i == 50) residentAfterWarmUp = test::ResidentKb();
    }
    EXPECT_EQ(boxes.Closed(), kCycles);
    const std::size_t residentAtEnd = test::ResidentKb();
    if (!kUnderAsan) {
      EXPECT_LT(residentAtEnd, residentAfterWarmUp + 1024) << "kB";
    }
  }
  EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore);
}

}  // namespace
}  // namespace brindel
