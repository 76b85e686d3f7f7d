// The line as the board sees it: settings read back from the other side of a
// pseudo-terminal, every byte value, and the read and write time-outs.
#include "comm_device.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <thread>
#include <ostream>

#include "pty_peer.h"
#include "serial_comm.h"

namespace brindel {
namespace {

using namespace platform;

CommHandle OpenTargetLine(const std::string& path) {
  CSerialComm comm;
  comm.m_strPort = "Com4";
  comm.SetPortOverride(path);
  comm.OpenPort();
  return std::move(comm.m_hComm);
}

TEST(CommDevice, LineSettingsAsTheBoardExpects) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  // Start from a cooked, echoing line so every raw setting has to be made.
  termios cooked{};
  ASSERT_EQ(::tcgetattr(peer.KeeperFd(), &cooked), 0);
  cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  cooked.c_iflag |= ICRNL | IXON | PARMRK | BRKINT;
  cooked.c_iflag &= ~(INPCK | IGNPAR | IGNBRK);
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_cflag |= PARENB | CSTOPB;
  ::cfsetospeed(&cooked, B9600);
  ::cfsetispeed(&cooked, B9600);
  ASSERT_EQ(::tcsetattr(peer.KeeperFd(), TCSANOW, &cooked), 0);

  CommHandle port = OpenTargetLine(peer.SlavePath());
  ASSERT_TRUE(port.IsOpen());

  termios tio{};
  ASSERT_EQ(::tcgetattr(peer.KeeperFd(), &tio), 0);  // read back on the fixture's own descriptor
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B57600));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B57600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | PARMRK), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  CommTimeouts timeouts;
  ASSERT_TRUE(GetCommTimeouts(port, timeouts));
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 20);
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 1000);
}

// What the Linux line discipline does with a received byte that carries a
// framing or parity error (TTY_FRAME, TTY_PARITY), after
// n_tty_receive_parity_error() in drivers/tty/n_tty.c: the error is looked at
// only under INPCK; without it the byte is delivered as if it were good. The
// serial core agrees: uart_insert_char() sees the error bits only when INPCK
// put them in read_status_mask, and IGNPAR then discards the byte.
enum class ErrorByte { Delivered, Dropped, AsNul, MarkedFfNul };

void PrintTo(ErrorByte handling, std::ostream* os) {
  constexpr const char* kNames[] = {"delivered", "dropped", "as NUL", "marked FF NUL"};
  *os << kNames[static_cast<int>(handling)];
}

ErrorByte KernelHandling(tcflag_t iflag) {
  if ((iflag & INPCK) == 0) return ErrorByte::Delivered;
  if ((iflag & IGNPAR) != 0) return ErrorByte::Dropped;
  if ((iflag & PARMRK) != 0) return ErrorByte::MarkedFfNul;
  return ErrorByte::AsNul;
}

TEST(CommDevice, KernelDropsBytesWithLineErrors) {
  // The rule above for each combination, so a change to it shows here.
  const struct {
    tcflag_t iflag;
    ErrorByte handling;
  } rule[] = {
      {0, ErrorByte::Delivered},
      {IGNPAR, ErrorByte::Delivered},  // IGNPAR alone does nothing
      {IGNPAR | PARMRK, ErrorByte::Delivered},
      {INPCK, ErrorByte::AsNul},
      {INPCK | PARMRK, ErrorByte::MarkedFfNul},
      {INPCK | IGNPAR, ErrorByte::Dropped},
      {INPCK | IGNPAR | PARMRK, ErrorByte::Dropped},
  };
  for (const auto& r : rule) EXPECT_EQ(KernelHandling(r.iflag), r.handling) << std::hex << r.iflag;

  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  termios before{};
  ASSERT_EQ(::tcgetattr(peer.KeeperFd(), &before), 0);
  before.c_iflag &= ~(INPCK | IGNPAR | IGNBRK);
  before.c_iflag |= BRKINT;
  ASSERT_EQ(::tcsetattr(peer.KeeperFd(), TCSANOW, &before), 0);

  CommHandle port = OpenTargetLine(peer.SlavePath());
  ASSERT_TRUE(port.IsOpen());
  termios tio{};
  ASSERT_EQ(::tcgetattr(peer.KeeperFd(), &tio), 0);  // as the line discipline has it
  EXPECT_EQ(KernelHandling(tio.c_iflag), ErrorByte::Dropped) << std::hex << tio.c_iflag;
  // A break: n_tty_receive_break() returns at once under IGNBRK.
  EXPECT_EQ(tio.c_iflag & IGNBRK, static_cast<tcflag_t>(IGNBRK));
}

TEST(CommDevice, AllByteValuesPassUnchangedBothWays) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  CommHandle port = OpenTargetLine(peer.SlavePath());
  ASSERT_TRUE(port.IsOpen());
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);

  ASSERT_TRUE(WriteFile(port, all));
  std::vector<std::uint8_t> atBoard;
  for (int tries = 0; tries < 20 && atBoard.size() < all.size(); ++tries) {
    auto more = peer.Receive(100);
    atBoard.insert(atBoard.end(), more.begin(), more.end());
  }
  EXPECT_EQ(atBoard, all);

  peer.Send(all);
  std::vector<std::uint8_t> atProgram;
  std::array<std::uint8_t, 1> byte{};
  for (int i = 0; i < 400 && atProgram.size() < all.size(); ++i) {
    const ReadResult r = ReadFile(port, byte);  // one byte at a time, as the ticks read
    ASSERT_FALSE(r.hungUp);
    if (r.count == 1) atProgram.push_back(byte[0]);
  }
  EXPECT_EQ(atProgram, all);
}

TEST(CommDevice, ReadAndWriteGiveUpInsteadOfHanging) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  CommHandle port = OpenTargetLine(peer.SlavePath());
  ASSERT_TRUE(port.IsOpen());

  std::array<std::uint8_t, 1> byte{};
  const ReadResult quiet = ReadFile(port, byte);
  EXPECT_EQ(quiet.count, 0u);
  EXPECT_FALSE(quiet.hungUp);
  EXPECT_FALSE(quiet.failed);

  // A board that never reads: the line fills and a write reports failure
  // rather than blocking the program.
  const std::vector<std::uint8_t> chunk(4096, 0x32);
  bool gaveUp = false;
  for (int i = 0; i < 256 && !gaveUp; ++i) gaveUp = !WriteFile(port, chunk);
  EXPECT_TRUE(gaveUp);
  // On the full line a write never waits, time-out or not. The kernel may
  // still free a little room as it moves bytes along, so a few single bytes
  // can go; the drops come soon after. Loose bound: the 1 s write time-out
  // made 20 dropped writes take 20 s.
  const std::array<std::uint8_t, 1> speed{50};
  int dropped = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100000 && dropped < 20; ++i) dropped += WriteFile(port, speed) ? 0 : 1;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(dropped, 20);

  const ReadResult none = ReadFile(CommHandle{}, byte);
  EXPECT_TRUE(none.failed);
  EXPECT_FALSE(WriteFile(CommHandle{}, byte));
}

// A read of several bytes ends at a pause longer than the interval once a
// byte has come, long before its total wait.
TEST(CommDevice, ReadEndsAtAPauseLongerThanTheInterval) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  CommHandle port = OpenTargetLine(peer.SlavePath());
  ASSERT_TRUE(SetCommTimeouts(port, {100, 0, 5000}));
  peer.Send('a');
  std::thread late([&peer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    peer.Send('b');
  });
  std::array<std::uint8_t, 4> buffer{};
  const ReadResult read = ReadFile(port, buffer);
  late.join();
  ASSERT_EQ(read.count, 1u) << "the read waited past the pause for the second byte";
  EXPECT_EQ(buffer[0], 'a');
}

TEST(CommDevice, HangUpIsToldApartFromNothingYet) {
  test::PtyPeer peer;
  ASSERT_TRUE(peer.Ok());
  CommHandle port = OpenTargetLine(peer.SlavePath());
  ASSERT_TRUE(port.IsOpen());
  peer.Send('C');
  peer.HangUp();
  std::array<std::uint8_t, 1> byte{};
  ReadResult r = ReadFile(port, byte);
  // A byte already on its way may still be delivered; after it, the hang-up.
  if (r.count == 1) {
    EXPECT_EQ(byte[0], 'C');
    r = ReadFile(port, byte);
  }
  EXPECT_TRUE(r.hungUp);
  EXPECT_EQ(r.count, 0u);
}

}  // namespace
}  // namespace brindel
