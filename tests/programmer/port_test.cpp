// The programmer on real ports: how a name reaches a device (as RUN's does),
// the open's refusals, and the whole exchange through a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "board_programmer.h"
#include "demo_line.h"
#include "pty_peer.h"
#include "scripted_bootloader.h"
#include "temp_dir.h"

namespace brindel::programmer {
namespace {

using namespace std::chrono_literals;

FirmwareImage SmallImage() { return FirmwareImage{std::vector<std::uint8_t>(300, 0x5A)}; }

void RunToEnd(BoardProgrammer& programmer) {
  for (int i = 0; i < 100000 && programmer.Step(); ++i) {
  }
  ASSERT_TRUE(programmer.Finished());
}

TEST(ProgrammerPorts, NamesReachTheDeviceRunWouldOpen) {
  test::TempCwd dir;
  dir.WriteFile("Kandrel.ini", "[Ports]\nCom4=/dev/brindel-mapped\n");
  struct Case {
    const char* port;
    const char* device;
  };
  const Case cases[] = {
      {"COM4", "/dev/brindel-mapped"}, {"com2", "/dev/ttyS1"}, {"ttyUSB9", "/dev/ttyUSB9"}, {"/tmp/x", "/tmp/x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::vector<std::string> opened;
    ProgrammerHooks hooks;
    hooks.openLine = [&](const std::string& path, std::uint32_t, platform::OpenFailure* failure) {
      opened.push_back(path);
      failure->cause = platform::OpenError::NoDevice;
      return platform::CommHandle{};
    };
    hooks.clock = std::make_shared<test::FakeClock>();
    BoardProgrammer programmer(c.port, SmallImage(), "Kandrel.ini", hooks);
    RunToEnd(programmer);
    EXPECT_EQ(opened, std::vector<std::string>{c.device}) << "one open: a missing port is not tried at the next speed";
    EXPECT_EQ(programmer.Result().failure, Failure::PortMissing);
    EXPECT_EQ(programmer.ShownPort(), c.device);
    EXPECT_NE(programmer.Result().headline.find(std::string(c.device) + ": no such device"), std::string::npos)
        << programmer.Result().headline;
  }
}

TEST(ProgrammerPorts, UnmappedComNamesTakeTheLineInTheProgramWhenThereIsOne) {
  test::TempCwd dir;
  dir.WriteFile("Kandrel.ini", "[Ports]\nCom4=/dev/brindel-mapped\n");
  for (const std::string port : {"COM3", "COM4"}) {
    SCOPED_TRACE(port);
    int inProgram = 0;
    std::vector<std::string> opened;
    ProgrammerHooks hooks;
    hooks.openLine = [&](const std::string& path, std::uint32_t, platform::OpenFailure* failure) {
      opened.push_back(path);
      failure->cause = platform::OpenError::NoDevice;
      return platform::CommHandle{};
    };
    hooks.comLine = [&](platform::OpenFailure* failure) {
      ++inProgram;
      failure->cause = platform::OpenError::InUse;
      return platform::CommHandle{};
    };
    hooks.clock = std::make_shared<test::FakeClock>();
    BoardProgrammer programmer(port, SmallImage(), "Kandrel.ini", hooks);
    RunToEnd(programmer);
    if (port == "COM3") {
      EXPECT_EQ(inProgram, 1);
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(programmer.Result().failure, Failure::PortInUse);
      EXPECT_NE(programmer.Result().headline.find("COM3: in use"), std::string::npos) << programmer.Result().headline;
    } else {
      EXPECT_EQ(inProgram, 0);
      EXPECT_EQ(opened, std::vector<std::string>{"/dev/brindel-mapped"});
    }
  }
}

TEST(ProgrammerPorts, TheOpenSaysWhyAPortCannotBeUsed) {
  test::TempCwd dir;
  dir.WriteFile("plain-file", "not a port");
  test::PtyPeer held;
  ASSERT_TRUE(held.Ok());
  platform::CommHandle holder = platform::OpenDevice(held.SlavePath());
  ASSERT_TRUE(holder.IsOpen());

  struct Case {
    std::string path;
    Failure failure;
    std::string says;
  };
  const std::string file = (dir.Path() / "plain-file").string();
  const std::string missing = (dir.Path() / "no-such-port").string();
  const Case cases[] = {
      {missing, Failure::PortMissing, missing + ": no such device"},
      {held.SlavePath(), Failure::PortInUse, held.SlavePath() + ": in use by another program"},
      {file, Failure::PortNotOpened, file + ": not a serial device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ProgrammerHooks hooks;
    hooks.clock = std::make_shared<test::FakeClock>();
    BoardProgrammer programmer(c.path, SmallImage(), "Kandrel.ini", hooks);
    RunToEnd(programmer);
    EXPECT_EQ(programmer.Result().failure, c.failure);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_NE(programmer.Result().headline.find(c.says), std::string::npos) << programmer.Result().headline;
    EXPECT_FALSE(programmer.Result().advice.empty());
  }
}

// What the user is told to do next fits why the port could not be opened: a
// port they may not use is not a wrong pick, a file is not a missing board.
TEST(ProgrammerPorts, TheAdviceFitsWhyThePortCouldNotBeOpened) {
  using platform::OpenError;
  const struct {
    OpenError cause;
    const char* advice;
  } cases[] = {
      {OpenError::NoDevice, "Plug the board in, or pick the port it is on, then try again."},
      {OpenError::InUse, "Close the program that holds the port (press STOP if it is Brindel polling it), then try again."},
      {OpenError::AccessDenied, "Once this computer lets you open the port, try again; whoever looks after it can allow it."},
      {OpenError::NotSerial, "That is not the board. Pick the port the board is on, then try again."},
      {OpenError::Refused, "That is not the board. Pick the port the board is on, then try again."},
      {OpenError::Other, "Check that the board is plugged in and that the port is the board's, then try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cause));
    ProgrammerHooks hooks;
    hooks.clock = std::make_shared<test::FakeClock>();
    hooks.openLine = [cause = c.cause](const std::string&, std::uint32_t, platform::OpenFailure* failure) {
      failure->cause = cause;
      failure->osError = EIO;
      failure->refusal = "the machine's console";
      return platform::CommHandle{};
    };
    BoardProgrammer programmer("/dev/ttyACM0", SmallImage(), "Kandrel.ini", hooks);
    RunToEnd(programmer);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_EQ(programmer.Result().advice, c.advice) << programmer.Result().headline;
  }
}

// A SerPort value longer than the nine characters taken is cut, as RUN cuts
// it; the headline says so, naming the whole value and what was tried.
TEST(ProgrammerPorts, ACutSettingsValueIsNamedWholeBesideWhatWasTried) {
  test::TempCwd dir;
  dir.WriteFile("Kandrel.ini", "[Serial]\nSerPort=/dev/pts/10\n");
  ProgrammerHooks hooks;
  hooks.clock = std::make_shared<test::FakeClock>();
  // The window hands over the port as RUN would open it: the cut value.
  BoardProgrammer programmer("/dev/pts/", SmallImage(), "Kandrel.ini", hooks);
  RunToEnd(programmer);
  const std::string& headline = programmer.Result().headline;
  EXPECT_EQ(headline.rfind("Cannot program the board: /dev/pts/: not a serial device. SerPort=/dev/pts/10 in " +
                               (dir.Path() / "Kandrel.ini").string() +
                               " is longer than the 9 characters Brindel takes from it, so it tried \"/dev/pts/\" "
                               "instead.",
                           0),
            0U)
      << headline;
  // A port picked in the window is no cut value, whatever the file says.
  BoardProgrammer picked("/dev/null", SmallImage(), "Kandrel.ini", hooks);
  RunToEnd(picked);
  EXPECT_EQ(picked.Result().headline.find("longer than"), std::string::npos) << picked.Result().headline;
}

// Plays the scripted chip on the master side of a pseudo-terminal until stopped.
class PtyBootloader {
 public:
  PtyBootloader(test::PtyPeer& peer, std::shared_ptr<test::ScriptedChip> chip)
      : line_(test::ScriptedLine(std::move(chip), SystemClock(), 115200)),
        thread_([this, fd = peer.MasterFd()] { Serve(fd); }) {}
  ~PtyBootloader() {
    stop_ = true;
    thread_.join();
  }
  PtyBootloader(const PtyBootloader&) = delete;
  PtyBootloader& operator=(const PtyBootloader&) = delete;

 private:
  void Serve(int fd) {
    std::uint8_t buffer[512];
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 5) > 0 && (entry.revents & POLLIN) != 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) line_->Write(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
      }
      const platform::ReadResult answer = line_->Read(buffer);
      if (answer.count > 0 && ::write(fd, buffer, answer.count) != static_cast<ssize_t>(answer.count)) return;
    }
  }

  std::unique_ptr<platform::InProcessLine> line_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ProgrammerPorts, WritesAndChecksThroughAPseudoTerminal) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  auto chip = std::make_shared<test::ScriptedChip>();
  FirmwareImage image;
  for (int i = 0; i < 1000; ++i) image.bytes.push_back(static_cast<std::uint8_t>(i % 251));
  {
    PtyBootloader bootloader(peer, chip);
    BoardProgrammer programmer(peer.SlavePath(), image, "Kandrel.ini");
    RunToEnd(programmer);
    EXPECT_EQ(programmer.Result().failure, Failure::None) << programmer.Result().headline;
  }
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), chip->flash.begin()));
  EXPECT_EQ(chip->pagesWritten, 8);
}

TEST(ProgrammerPorts, ASilentPseudoTerminalHasNoBootloaderAndIsLetGo) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  BoardProgrammer programmer(peer.SlavePath(), SmallImage(), "Kandrel.ini");
  RunToEnd(programmer);
  EXPECT_EQ(programmer.Result().failure, Failure::NoBootloader);
  EXPECT_NE(programmer.Result().headline.find(peer.SlavePath()), std::string::npos);
  // Plain words that hold for any port, a simulated Uno's included.
  EXPECT_EQ(programmer.Result().advice,
            "Check that this is the board's port and that no other program is using it, then try again; pressing "
            "the board's reset button just before can help. An Arduino Uno or Nano takes a new program only "
            "through its bootloader, the small program that comes on its chip.");
  // Only sync attempts went out, and the port is free again.
  const std::vector<std::uint8_t> sent = peer.Receive(50);
  ASSERT_FALSE(sent.empty());
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], i % 2 == 0 ? 0x30 : 0x20) << i;
  EXPECT_TRUE(platform::OpenDevice(peer.SlavePath()).IsOpen());
}

// Fills what the line holds toward the peer until it takes no more: a peer
// that never reads (a board's adapter that stalled, a port nobody serves).
void FillTowardThePeer(test::PtyPeer& peer) {
  const int fd = peer.KeeperFd();
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  // The kernel moves bytes on to the peer's side in the background: full is
  // when a while later not one more byte goes in.
  const std::vector<std::uint8_t> block(4096, 0x55);
  int fullInARow = 0;
  for (int i = 0; i < 10000 && fullInARow < 3; ++i) {
    if (::write(fd, block.data(), block.size()) >= 0) {
      fullInARow = 0;
      continue;
    }
    ASSERT_EQ(errno, EAGAIN);
    ++fullInARow;
    std::this_thread::sleep_for(30ms);
  }
  ASSERT_EQ(fullInARow, 3) << "the line never filled";
}

using Steady = std::chrono::steady_clock;

TEST(ProgrammerPorts, ALineThatTakesNothingEndsProgrammingWithinSeconds) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  FillTowardThePeer(peer);
  BoardProgrammer programmer(peer.SlavePath(), SmallImage(), "Kandrel.ini");
  const auto start = Steady::now();
  auto longestStep = Steady::duration::zero();
  for (bool more = true; more;) {
    const auto before = Steady::now();
    more = programmer.Step();
    longestStep = std::max(longestStep, Steady::now() - before);
  }
  ASSERT_TRUE(programmer.Finished());
  EXPECT_LT(Steady::now() - start, 5s) << "must end";
  EXPECT_LT(longestStep, 500ms) << "no step holds the window";
  EXPECT_EQ(programmer.Result().failure, Failure::LineLost) << programmer.Result().headline;
  EXPECT_NE(programmer.Result().headline.find(peer.SlavePath() + " was lost before anything was written"),
            std::string::npos)
      << programmer.Result().headline;
  EXPECT_EQ(programmer.Result().advice, "Check the cable, then try again.");
}

TEST(ProgrammerPorts, CancelOnASilentLineAnswersAtTheNextStep) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  BoardProgrammer programmer(peer.SlavePath(), SmallImage(), "Kandrel.ini");
  const auto stepping = Steady::now();
  while (Steady::now() - stepping < 700ms) ASSERT_TRUE(programmer.Step());
  programmer.Cancel();
  const auto cancelled = Steady::now();
  for (int i = 0; i < 100 && programmer.Step(); ++i) {
  }
  EXPECT_TRUE(programmer.Finished());
  EXPECT_LT(Steady::now() - cancelled, 500ms);
  EXPECT_EQ(programmer.Result().failure, Failure::Cancelled);
  EXPECT_TRUE(platform::OpenDevice(peer.SlavePath()).IsOpen()) << "the port is let go";
}

// A Windows port keeps the last program's time-outs (all zero: a write that
// waits for ever): the bootloader's line has its own before its first write.
TEST(ProgrammerPorts, TheBootloaderLineHasItsTimeOutsFromTheOpen) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  platform::OpenFailure failure;
  platform::CommHandle line = OpenBootloaderLine(peer.SlavePath(), 115200, &failure);
  ASSERT_TRUE(line.IsOpen()) << DescribeOpenFailure(failure);
  EXPECT_EQ(line.Timeouts().ReadIntervalTimeout, -1) << "reads take what is there";
  EXPECT_EQ(line.Timeouts().ReadTotalTimeoutConstant, 0);
}

TEST(ProgrammerPorts, TheDemoBoardInTheProgramAnswersNoBootloader) {
  auto clock = std::make_shared<test::FakeClock>();
  const simboard::TimePoint origin{};
  ProgrammerHooks hooks;
  hooks.clock = clock;
  hooks.comLine = simboard::DemoLineSource([clock, origin] { return origin + clock->Now(); });
  BoardProgrammer programmer("COM4", SmallImage(), "no-such-settings.ini", hooks);
  RunToEnd(programmer);
  EXPECT_EQ(programmer.Result().failure, Failure::NoBootloader);
  EXPECT_NE(programmer.Result().headline.find("COM4"), std::string::npos) << programmer.Result().headline;
}

}  // namespace
}  // namespace brindel::programmer
