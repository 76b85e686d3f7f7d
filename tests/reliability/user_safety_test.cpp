// What the window must never do to the person using it, through the real
// window (offscreen): take over a terminal that is not a board's line, leave
// a device's settings changed, show bytes that waited before RUN, stall on a
// line that takes nothing, or freeze on a huge settings file or device name.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextDocument>

#include "process_stats.h"
#include "pty_peer.h"
#include "session_terminal.h"
#include "window_rig.h"

namespace brindel {
namespace {

using namespace std::chrono_literals;
using test::WindowRig;

constexpr const char* kFailed = "Connection to Target Failed !";

// Reads the failure box's detail as shown (plain text) and closes the box.
class BoxReader {
 public:
  BoxReader() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        QTextDocument shown;
        shown.setHtml(box->informativeText());
        details.push_back(shown.toPlainText().toStdString());
        if (!shownAfterMs) shownAfterMs = clock_.elapsed();
        box->accept();
      }
    });
    timer_.start(0);
    clock_.start();
  }
  void Restart() {
    details.clear();
    shownAfterMs.reset();
    clock_.start();
  }
  std::vector<std::string> details;
  std::optional<qint64> shownAfterMs;  // from construction or Restart to the first box

 private:
  QTimer timer_;
  QElapsedTimer clock_;
};

termios SettingsOf(int fd) {
  termios tio{};
  ::tcgetattr(fd, &tio);
  return tio;
}

// Settings a user's terminal might have: line editing, echo, 9600 baud.
void MakeCooked(int fd) {
  termios tio = SettingsOf(fd);
  tio.c_lflag |= ICANON | ECHO | ISIG;
  tio.c_iflag |= ICRNL;
  tio.c_oflag |= OPOST | ONLCR;
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
}

bool IsTargetRaw(const termios& tio) {
  return (tio.c_lflag & (ICANON | ECHO | ISIG)) == 0 && ::cfgetospeed(&tio) == B57600;
}

// A character device node with the given number in the scratch directory
// (root only); empty when it cannot be made.
std::string MakeNode(const WindowRig& rig, const std::string& name, unsigned major, unsigned minor) {
  const std::string path = (rig.cwd.Path() / name).string();
  return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(major, minor)) == 0 ? path : std::string{};
}

TEST(UserSafety, TerminalsThatAreNotABoardLineAreRefused) {
  WindowRig rig;
  test::SessionTerminal session;
  ASSERT_TRUE(session.Ok());
  const termios sessionBefore = session.Settings();
  const std::string owner = "the terminal of a running session (pid " + std::to_string(session.Pid()) + ", sleep)";
  // Every row names its port by "SerPort", so the box says where the name came from.
  const std::string namedByFile = " The port is named by \"SerPort\" in " + (rig.cwd.Path() / "Kandrel.ini").string() +
                                  ", which wins over the port chosen in the window.";
  auto says = [&](const std::string& device, const std::string& what) {
    return device + ": not opened. It is " + what + ", not a board's line." + namedByFile;
  };

  const auto link = rig.cwd.Path() / "board";
  std::filesystem::create_symlink(session.SlavePath(), link);
  const std::string procOfSession = "/proc/" + std::to_string(session.Pid()) + "/fd/0";
  const std::string procOfSelf = "/proc/self/fd/" + std::to_string(session.SlaveFd());
  const std::string multiplexer = "the pseudo-terminal multiplexer (it makes new terminals; no board is behind it)";
  // "SerPort" names stick until a file names another, so every row names its port.
  auto mapped = [](const std::string& path) { return "[Serial]\nSerPort=Com4\n[Ports]\nCom4=" + path + "\n"; };

  struct Case {
    std::string name;
    std::string settings;  // Kandrel.ini
    std::string detail;    // the box's detail line, exactly
  };
  std::vector<Case> cases = {
      {"a session's terminal", mapped(session.SlavePath()), says(session.SlavePath(), owner)},
      {"the same through a link", mapped(link.string()), says(link.string(), owner)},
      {"the same as the session's standard input", mapped(procOfSession), says(procOfSession, owner)},
      {"the same through a descriptor of our own", mapped(procOfSelf), says(procOfSelf, owner)},
      {"SerPort=tty", "[Serial]\nSerPort=tty\n",
       says("/dev/tty", "the alias for the opening program's own terminal (/dev/tty)")},
      {"SerPort=ptmx", "[Serial]\nSerPort=ptmx\n", says("/dev/ptmx", multiplexer)},
      {"the multiplexer in devpts", mapped("/dev/pts/ptmx"), says("/dev/pts/ptmx", multiplexer)},
  };
  // The console and the virtual consoles by number, wherever the node lies.
  if (const auto node = MakeNode(rig, "console-node", 5, 1); !node.empty()) {
    cases.push_back({"the console", mapped(node), says(node, "the system console")});
  }
  if (const auto node = MakeNode(rig, "tty7-node", 4, 7); !node.empty()) {
    cases.push_back({"a virtual console", mapped(node), says(node, "a virtual console")});
  }
  if (cases.size() < 9) std::cout << "[ NOTE ] console rows skipped: device nodes can be made by root only\n";

  BoxReader boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.cwd.WriteFile("Kandrel.ini", c.settings);
    boxes.Restart();
    rig.Run();
    ASSERT_EQ(boxes.details.size(), 1u);
    EXPECT_EQ(boxes.details[0], c.detail);
    EXPECT_EQ(rig.Status(), kFailed);
    rig.Pump(150);  // a tick or so: nothing may reach the terminal afterwards either
    rig.Stop();
    EXPECT_TRUE(test::SameSettings(session.Settings(), sessionBefore)) << "the session's terminal was changed";
    EXPECT_TRUE(session.Written().empty()) << "bytes were written into the session's terminal";
  }

  // A pseudo-terminal that only a board holds still opens.
  test::PtyPeer board;
  ASSERT_TRUE(board.Ok());
  rig.cwd.WriteFile("Kandrel.ini", mapped(board.SlavePath()));
  rig.Run();
  EXPECT_EQ(rig.Status(), "Target Connected");
  EXPECT_EQ(board.Receive(1000), std::vector<std::uint8_t>{50});
}

// After a hang-up the window quietly tries the port again through a new
// link; a link that now leads to someone's terminal must be refused just the same.
TEST(UserSafety, QuietReopenAfterAHangUpRefusesASessionsTerminal) {
  WindowRig rig;
  test::SessionTerminal session;
  ASSERT_TRUE(session.Ok());
  const termios sessionBefore = session.Settings();
  auto board = std::make_unique<test::PtyPeer>();
  ASSERT_TRUE(board->Ok());
  const auto link = rig.cwd.Path() / "board";
  std::filesystem::create_symlink(board->SlavePath(), link);
  rig.MapCom4(link.string());
  rig.Run();
  ASSERT_EQ(rig.Status(), "Target Connected");
  board->HangUp();
  ASSERT_TRUE(rig.WaitUntil([&] { return rig.dlg->m_comm.IsLost(); }, 3000));

  // A link made anew, as a restarted board would make it, but to the session's terminal.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(session.SlavePath(), link);
  rig.Pump(2500);  // two of the once-a-second retries
  EXPECT_TRUE(test::SameSettings(session.Settings(), sessionBefore)) << "the session's terminal was changed";
  EXPECT_TRUE(session.Written().empty()) << "the window wrote into the session's terminal";
  EXPECT_FALSE(rig.dlg->m_comm.m_hComm.IsOpen());
  EXPECT_FALSE(WindowRig::BoxShown()) << "the quiet retry stays quiet";
}

TEST(UserSafety, DeviceSettingsGoBackOnStopOnALaterRunAndOnExit) {
  WindowRig rig;
  test::PtyPeer first;
  test::PtyPeer second;
  ASSERT_TRUE(first.Ok() && second.Ok());
  MakeCooked(first.KeeperFd());
  MakeCooked(second.KeeperFd());
  const termios firstBefore = SettingsOf(first.KeeperFd());
  const termios secondBefore = SettingsOf(second.KeeperFd());

  rig.MapCom4(first.SlavePath());
  rig.Run();
  ASSERT_EQ(rig.Status(), "Target Connected");
  EXPECT_TRUE(IsTargetRaw(SettingsOf(first.KeeperFd()))) << "the port was set up for the board";
  rig.Stop();
  EXPECT_TRUE(test::SameSettings(SettingsOf(first.KeeperFd()), firstBefore)) << "after STOP";

  rig.Run();
  ASSERT_TRUE(IsTargetRaw(SettingsOf(first.KeeperFd())));
  rig.MapCom4(second.SlavePath());
  rig.Run();  // a later successful RUN closes the first port
  ASSERT_EQ(rig.Status(), "Target Connected");
  EXPECT_TRUE(test::SameSettings(SettingsOf(first.KeeperFd()), firstBefore)) << "after a later RUN";
  EXPECT_TRUE(IsTargetRaw(SettingsOf(second.KeeperFd())));

  rig.dlg->done(0);
  rig.dlg.reset();  // the window goes, as at exit
  EXPECT_TRUE(test::SameSettings(SettingsOf(second.KeeperFd()), secondBefore)) << "after the window closed";
}

// Each STOP leaves the board's answer unread; before, every RUN showed the
// pile and, one code per tick, never caught up with it.
TEST(UserSafety, BytesThatWaitedBeforeRunAreNeverShown) {
  WindowRig rig;
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  rig.MapCom4(peer.SlavePath());
  auto waiting = [&] {
    int count = 0;
    ::ioctl(peer.KeeperFd(), FIONREAD, &count);
    return count;
  };

  rig.Run();
  ASSERT_EQ(peer.Receive(1000), std::vector<std::uint8_t>{50});
  peer.Send('E');
  ASSERT_TRUE(rig.WaitUntil([&] { return rig.Shown() == test::DisplayFor('E'); }, 2000));
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    rig.Stop();
    peer.Receive(100);
    peer.Send(std::vector<std::uint8_t>{'L', 'K', 'L'});  // stale: sent while stopped
    ASSERT_TRUE(rig.WaitUntil([&] { return waiting() == 3; }, 2000));
    rig.Run();
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(peer.Receive(1000), std::vector<std::uint8_t>{50}) << "one speed byte at RUN, and no answers";
    rig.Pump(250);
    EXPECT_EQ(rig.Shown(), test::DisplayFor('E')) << "a stale code was shown";
    EXPECT_NE(rig.Status(), "Target responding!");
    EXPECT_TRUE(peer.Receive(0).empty());
  }
  // Fresh codes are still taken at once, one per tick.
  peer.Send('H');
  EXPECT_TRUE(rig.WaitUntil([&] { return rig.Shown() == test::DisplayFor('H'); }, 1000));
  EXPECT_EQ(rig.Status(), "Target responding!");
}

// The longest name the settings reader takes (a longer line is not read).
TEST(UserSafety, AHugeDeviceNameGetsItsBoxAtOnceWithTheNameCut) {
  WindowRig rig;
  const std::string head = "/dev/" + std::string(100, 'h');
  const std::string name = head + std::string(60000, 'x') + "-tail-of-the-name";
  rig.MapCom4(name);
  BoxReader boxes;
  rig.Run();
  ASSERT_EQ(boxes.details.size(), 1u);
  const std::string& detail = boxes.details[0];
  EXPECT_LT(detail.size(), 400u) << "the name was not cut";
  EXPECT_TRUE(detail.starts_with(head.substr(0, 60) + "\u2026")) << detail;
  EXPECT_NE(detail.find("x-tail-of-the-name: "), std::string::npos) << detail;
  // Loose bound: a name of 1 MB took 48 s before names were cut and bounded.
  ASSERT_TRUE(boxes.shownAfterMs);
  EXPECT_LT(*boxes.shownAfterMs, 5000);
}

TEST(UserSafety, AHugeSparseSettingsFileAnswersPromptlyInLittleMemory) {
  WindowRig rig;
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  rig.MapCom4(peer.SlavePath());
  std::filesystem::resize_file(rig.cwd.Path() / "Kandrel.ini", std::uintmax_t{1} << 30);  // 1 GiB, sparse

  const std::size_t residentBefore = test::ResidentKb();
  const auto start = std::chrono::steady_clock::now();
  rig.Run();  // reads the file twice: the port name, then the mapping
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(rig.Status(), "Target Connected");
  EXPECT_FALSE(WindowRig::BoxShown());
  // Loose bounds: before, it took 30 s and 2 GB.
  EXPECT_LT(took, 3s);
  EXPECT_LT(test::ResidentKb(), residentBefore + 64 * 1024);
}

}  // namespace
}  // namespace brindel
