// brindel --demo: the board in-process behind the port wrapper, driven through
// the same polling rules as a real port, on a test clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "box_recorder.h"
#include "demo_line.h"
#include "fake_polling_host.h"
#include "port_path.h"
#include "temp_dir.h"

namespace brindel {
namespace {

using namespace std::chrono_literals;

TEST(DemoPolling, RunThenTheLampsCycleAndStopEndsIt) {
  test::TempCwd cwd;
  test::FakePollingHost host;
  host.slider = 5;  // 449 ms phases
  TargetPolling polling(host);
  test::BoxRecorder boxes;
  polling.m_comm.SetMessageBoxHost(&boxes);
  polling.m_comm.m_strPort = "Com4";
  simboard::TimePoint now{};
  polling.m_comm.SetComLine(simboard::DemoLineSource([&now] { return now; }));

  polling.OnRun();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(polling.m_strStatus, kStatusConnected);
  std::set<int> lampsLit;
  for (int tick = 0; tick < 30; ++tick) {
    now += 100ms;
    polling.OnTimer(kTickTimerId);
    for (const int lamp : {IDC_PIC_GREEN, IDC_PIC_AMBER, IDC_PIC_RED})
      if (host.shown[lamp]) lampsLit.insert(lamp);
  }
  EXPECT_EQ(polling.m_strStatus, kStatusResponding);
  EXPECT_EQ(lampsLit, (std::set<int>{IDC_PIC_GREEN, IDC_PIC_AMBER, IDC_PIC_RED}));

  polling.OnStop();
  EXPECT_FALSE(polling.m_comm.m_hComm);
  EXPECT_EQ(polling.m_strStatus, kStatusStopped);
}

// RUN pressed again while polling sends its speed byte on the held port: the
// board must not leave the window a code behind for it.
TEST(DemoPolling, RunPressedWhilePollingLeavesNoCodeBehind) {
  test::TempCwd cwd;
  test::FakePollingHost host;
  host.slider = 1;
  TargetPolling polling(host);
  test::BoxRecorder boxes;
  polling.m_comm.SetMessageBoxHost(&boxes);
  polling.m_comm.m_strPort = "Com4";
  simboard::TimePoint now{};
  simboard::DemoLine* board = nullptr;
  polling.m_comm.SetComLine([&now, &board](platform::OpenFailure* failure) {
    if (board != nullptr) {
      if (failure != nullptr) *failure = platform::OpenFailure{platform::OpenError::InUse, EBUSY};
      return platform::CommHandle{};
    }
    auto line = std::make_unique<simboard::DemoLine>(simboard::FaultModes{}, now, [&now] { return now; });
    board = line.get();
    return platform::CommHandle::Attach(std::move(line));
  });
  polling.OnRun();
  for (const int offsetMs : {0, 30, 60, 97}) {
    SCOPED_TRACE("RUN pressed " + std::to_string(offsetMs) + " ms after a tick, four times over");
    for (int press = 0; press < 4; ++press) {
      now += 100ms;
      polling.OnTimer(kTickTimerId);
      now += std::chrono::milliseconds(offsetMs);
      polling.OnRun();
      now -= std::chrono::milliseconds(offsetMs);
    }
    for (int tick = 0; tick < 20; ++tick) {
      now += 100ms;
      ASSERT_NE(board, nullptr);
      if (tick >= 4) {
        EXPECT_LE(board->UnreadAt(now), 1u) << "tick " << tick;
      }
      polling.OnTimer(kTickTimerId);
      if (tick >= 4) {
        EXPECT_EQ(polling.m_nNoReplyTicks, 1) << "tick " << tick << " read no code";
      }
    }
  }
}

TEST(DemoPolling, OneOpenAtATimeAndAFailedOpenKeepsTheHandleHeld) {
  test::TempCwd cwd;
  test::BoxRecorder boxes;
  CSerialComm comm;
  comm.SetMessageBoxHost(&boxes);
  comm.SetComLine(simboard::DemoLineSource());
  comm.m_strPort = "Com4";
  ASSERT_TRUE(comm.OpenPort());
  EXPECT_EQ(comm.DevicePath(), "Com4");

  EXPECT_FALSE(comm.OpenPort());  // RUN twice: the board is already held
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, kOpenErrorCaption);
  EXPECT_EQ(boxes.shown[0].detail,
            platform::ShownPortName("Com4", "Com4") + ": in use by another program (or already open here).");
  ASSERT_TRUE(comm.m_hComm);

  // The handle kept is the working line.
  const std::array<std::uint8_t, 1> speed{50};
  EXPECT_TRUE(platform::WriteFile(comm.m_hComm, speed));
  // The answer is held for the next poll, a tick on; a later read finds it waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(kTickPeriodMs));
  std::array<std::uint8_t, 1> code{};
  EXPECT_EQ(platform::ReadFile(comm.m_hComm, code).count, 1u);

  platform::CloseHandle(comm.m_hComm);
  EXPECT_TRUE(comm.OpenPort());  // free again once closed
}

}  // namespace
}  // namespace brindel
