#include "target_polling.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "box_recorder.h"
#include "fake_polling_host.h"
#include "process_stats.h"
#include "pty_peer.h"
#include "state_codes.h"
#include "temp_dir.h"

namespace brindel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PollingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Ok());
    MapCom4To(peer.SlavePath());
    polling.m_comm.m_strPort = "Com4";
    polling.m_comm.SetMessageBoxHost(&boxes);
  }
  void MapCom4To(const std::string& device) { cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + device + "\n"); }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) polling.OnTimer(kTickTimerId);
  }
  bool Shown(int id) { return host.shown.at(id); }

  test::TempCwd cwd;
  test::PtyPeer peer;
  test::FakePollingHost host;
  test::BoxRecorder boxes;
  TargetPolling polling{host};
};

TEST_F(PollingTest, RunThenCodeShowsStateAndAnswersWithSpeed) {
  polling.OnRun();
  EXPECT_EQ(polling.m_strStatus, "Target Connected");
  ASSERT_EQ(host.timerArms.size(), 1u);
  EXPECT_EQ(host.timerArms[0].id, 1u);
  EXPECT_EQ(host.timerArms[0].period, 100);
  EXPECT_EQ(peer.Receive(), Bytes{50});

  peer.Send('E');
  Ticks(1);
  EXPECT_TRUE(Shown(IDC_PIC_GREEN));
  EXPECT_TRUE(Shown(IDC_PIC_DONT_WALK));
  EXPECT_FALSE(Shown(IDC_PIC_RED));
  EXPECT_FALSE(Shown(IDC_PIC_PED_DARK));
  EXPECT_EQ(polling.m_strStatus, "Target responding!");
  EXPECT_EQ(polling.m_nNoReplyTicks, 1);
  EXPECT_EQ(peer.Receive(), Bytes{50});
  EXPECT_GE(host.pushes, 2);
}

TEST_F(PollingTest, SpeedFollowsSliderAndOnlyAnswersBytes) {
  host.slider = 75;
  polling.OnRun();
  EXPECT_EQ(peer.Receive(), Bytes{0x4B});

  host.slider = 3;
  Ticks(3);  // nothing arrived: nothing is sent
  EXPECT_TRUE(peer.Receive(50).empty());
  EXPECT_EQ(polling.m_nSpeed, 3);

  UpdateIndicators(host, 'J');
  const auto before = host.shown;
  peer.Send('Z');  // not a state code, yet still an answer
  Ticks(1);
  EXPECT_EQ(host.shown, before);
  EXPECT_EQ(polling.m_strStatus, "Target responding!");
  EXPECT_EQ(peer.Receive(), Bytes{3});
}

TEST_F(PollingTest, SilenceTurnsStatusOnThe51stTickAndStopRunKeepsTheCount) {
  polling.OnRun();
  Ticks(50);
  EXPECT_EQ(polling.m_strStatus, "Target Connected");
  Ticks(1);
  EXPECT_EQ(polling.m_strStatus, "Target NOT responding!");

  polling.OnStop();
  EXPECT_EQ(polling.m_strStatus, "Target Stopped!");
  EXPECT_FALSE(host.timerRunning);
  EXPECT_FALSE(polling.m_comm.m_hComm.IsOpen());

  polling.OnRun();
  EXPECT_EQ(polling.m_strStatus, "Target Connected");
  Ticks(1);
  EXPECT_EQ(polling.m_strStatus, "Target NOT responding!");

  peer.Send('D');
  Ticks(1);
  EXPECT_EQ(polling.m_strStatus, "Target responding!");
}

TEST_F(PollingTest, QueuedCodesAreAppliedOneTickApart) {
  polling.OnRun();
  peer.Receive();
  peer.Send(std::vector<std::uint8_t>{'G', 'L'});
  Ticks(1);
  EXPECT_TRUE(Shown(IDC_PIC_AMBER));
  EXPECT_TRUE(Shown(IDC_PIC_PED_DARK));
  Ticks(1);
  EXPECT_TRUE(Shown(IDC_PIC_RED));
  EXPECT_TRUE(Shown(IDC_PIC_WALK));
  EXPECT_FALSE(Shown(IDC_PIC_AMBER));
  EXPECT_EQ(peer.Receive(), (Bytes{50, 50}));
}

TEST_F(PollingTest, SecondRunOnTheSamePortKeepsTheFirstHandleAndTicksDuringTheBox) {
  polling.OnRun();
  EXPECT_EQ(peer.Receive(), Bytes{50});
  const int firstFd = polling.m_comm.m_hComm.Native();

  peer.Send('K');
  bool handleEmptyDuringBox = false;
  boxes.whileUp = [&] {
    handleEmptyDuringBox = !polling.m_comm.m_hComm.IsOpen();
    Ticks(2);  // the timer keeps ticking under the modal box
  };
  host.slider = 20;
  polling.OnRun();

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Com Error");
  EXPECT_EQ(boxes.shown[0].text,
            "Error opening com port.  COM port is already open, or unavailable. Try another COM port or check cable "
            "connection.");
  EXPECT_NE(boxes.shown[0].detail.find(peer.SlavePath()), std::string::npos);
  EXPECT_TRUE(handleEmptyDuringBox);
  EXPECT_EQ(polling.m_strStatus, "Connection to Target Failed !");
  EXPECT_EQ(host.timerArms.size(), 2u);
  EXPECT_EQ(polling.m_comm.m_hComm.Native(), firstFd);
  // The ticks under the box found nothing; the speed byte went out on the kept handle.
  EXPECT_EQ(peer.Receive(), Bytes{20});

  Ticks(1);
  EXPECT_TRUE(Shown(IDC_PIC_RED));
  EXPECT_EQ(polling.m_strStatus, "Target responding!");
}

TEST_F(PollingTest, StopWhileIdleAndFailedFirstRunSendNothing) {
  polling.OnStop();
  EXPECT_EQ(polling.m_strStatus, "Target Stopped!");

  MapCom4To(cwd.Path() / "no-such-device");
  polling.OnRun();
  EXPECT_EQ(polling.m_strStatus, "Connection to Target Failed !");
  EXPECT_TRUE(host.timerRunning);
  EXPECT_EQ(boxes.shown.size(), 1u);
  Ticks(51);
  EXPECT_EQ(polling.m_strStatus, "Target NOT responding!");
  EXPECT_TRUE(peer.Receive(50).empty());
}

TEST_F(PollingTest, RunOnAnotherPortClosesTheEarlierHandle) {
  const std::size_t descriptorsBefore = test::OpenDescriptorCount();
  test::PtyPeer other;
  ASSERT_TRUE(other.Ok());
  polling.OnRun();
  for (int i = 0; i < 20; ++i) {
    MapCom4To(i % 2 == 0 ? other.SlavePath() : peer.SlavePath());
    polling.OnRun();
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().detail;
  }
  polling.OnStop();
  EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore + 2);  // just the second peer's pair
  // Both devices are free again: a fresh open of each succeeds.
  for (const auto* device : {&peer, &other}) {
    platform::OpenFailure failure;
    EXPECT_TRUE(platform::OpenDevice(device->SlavePath(), &failure).IsOpen()) << DescribeOpenFailure(failure);
  }
}

TEST_F(PollingTest, HangUpCountsAsSilenceWithoutSpinningAndRecoversWhenTheDeviceReturns) {
  // The port is reached through a stable link, as a udev name would be.
  const auto link = cwd.Path() / "board";
  std::filesystem::create_symlink(peer.SlavePath(), link);
  MapCom4To(link.string());
  polling.OnRun();
  peer.Receive();
  peer.Send('D');
  Ticks(1);
  peer.Receive();

  peer.HangUp();
  const double cpuBefore = test::ProcessorTimeMs();
  Ticks(30);
  const double cpuUsed = test::ProcessorTimeMs() - cpuBefore;
  EXPECT_FALSE(polling.m_comm.m_hComm.IsOpen());
  EXPECT_TRUE(polling.m_comm.IsLost());
  // Thirty ticks with the line gone cost next to nothing (a spin would burn the whole second).
  EXPECT_LT(cpuUsed, 300.0);
  Ticks(21);
  EXPECT_EQ(polling.m_strStatus, "Target NOT responding!");
  EXPECT_TRUE(boxes.shown.empty());

  test::PtyPeer back;
  ASSERT_TRUE(back.Ok());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(back.SlavePath(), link);
  host.slider = 9;
  Ticks(10);  // at most a second until the next try
  EXPECT_EQ(back.Receive(), Bytes{9});
  back.Send('F');
  Ticks(1);
  EXPECT_EQ(polling.m_strStatus, "Target responding!");
  EXPECT_TRUE(Shown(IDC_PIC_WALK));
  EXPECT_EQ(back.Receive(), Bytes{9});
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PollingTest, StopAndRunRecoverAfterAHangUp) {
  const auto link = cwd.Path() / "board";
  std::filesystem::create_symlink(peer.SlavePath(), link);
  MapCom4To(link.string());
  polling.OnRun();
  peer.Receive();
  peer.HangUp();
  Ticks(2);
  ASSERT_TRUE(polling.m_comm.IsLost());
  polling.OnStop();
  EXPECT_FALSE(polling.m_comm.IsLost());
  Ticks(12);  // stopped: no quiet reopen any more
  EXPECT_FALSE(polling.m_comm.m_hComm.IsOpen());

  test::PtyPeer back;
  ASSERT_TRUE(back.Ok());
  MapCom4To(back.SlavePath());
  polling.OnRun();
  EXPECT_EQ(polling.m_strStatus, "Target Connected");
  EXPECT_EQ(back.Receive(), Bytes{50});
}

TEST_F(PollingTest, AHungUpPseudoTerminalIsNotTriedAgainByItsNumberOrAStaleLink) {
  // Its number is handed to the next pseudo-terminal opened anywhere: that
  // would be another program's line, not the board coming back.
  for (const bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "stale link" : "bare path");
    test::PtyPeer board;
    ASSERT_TRUE(board.Ok());
    const auto link = cwd.Path() / "board";
    std::filesystem::remove(link);
    if (throughLink) std::filesystem::create_symlink(board.SlavePath(), link);
    MapCom4To(throughLink ? link.string() : board.SlavePath());
    polling.OnRun();
    ASSERT_EQ(polling.m_strStatus, "Target Connected");
    board.Receive();
    const std::string freed = board.SlavePath();
    board.HangUp();
    Ticks(1);

    std::vector<std::unique_ptr<test::PtyPeer>> others;
    bool reused = false;
    for (int i = 0; i < 16 && !reused; ++i) {
      others.push_back(std::make_unique<test::PtyPeer>());
      reused = others.back()->SlavePath() == freed;
    }
    EXPECT_TRUE(reused) << freed << " was not handed out again";
    Ticks(12);
    EXPECT_FALSE(polling.m_comm.m_hComm.IsOpen());
    for (const auto& other : others) EXPECT_TRUE(other->Receive(20).empty()) << other->SlavePath();
    polling.OnStop();
  }
}

}  // namespace
}  // namespace brindel
