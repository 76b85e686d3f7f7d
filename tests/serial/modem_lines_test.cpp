// What the close does to the modem lines, seen through the calls it makes.
// A pseudo-terminal has no DTR, so ioctl is wrapped for this program: the
// wrapper makes one terminal look like a USB adapter whose DTR and RTS the
// open raised, and records every change to them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdarg>
#include <vector>

#include "comm_device.h"
#include "pty_peer.h"

namespace {

dev_t g_adapter = 0;              // the terminal that plays a USB adapter (0: none)
std::vector<int> g_raisedLines;   // lines that a TIOCMSET or TIOCMBIS left raised

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {  // NOLINT: the wrapped libc call
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  using Ioctl = int (*)(int, unsigned long, ...);
  static const auto real = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
  struct stat info {};
  const bool modemRequest = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (modemRequest && g_adapter != 0 && ::fstat(fd, &info) == 0 && info.st_rdev == g_adapter) {
    const int lines = argument != nullptr ? *static_cast<int*>(argument) : 0;
    switch (request) {
      case TIOCMGET: *static_cast<int*>(argument) = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS; return 0;
      case TIOCMSET:
      case TIOCMBIS:
        if ((lines & (TIOCM_DTR | TIOCM_RTS)) != 0) g_raisedLines.push_back(lines & (TIOCM_DTR | TIOCM_RTS));
        return 0;
      case TIOCMBIC: return 0;
      default: break;
    }
  }
  return real(fd, request, argument);
}

namespace brindel::platform {
namespace {

// The open of a real adapter raises DTR (the kernel does, before any program
// can ask), which resets an Uno; STOP must not do it a second time.
TEST(ModemLines, CloseLeavesDtrAndRtsDroppedSoTheBoardKeepsRunning) {
  test::PtyPeer board;
  ASSERT_TRUE(board.Ok());
  struct stat info {};
  ASSERT_EQ(::stat(board.SlavePath().c_str(), &info), 0);
  g_adapter = info.st_rdev;
  CommHandle handle = OpenDevice(board.SlavePath());
  ASSERT_TRUE(handle);

  LineSettings line;
  ASSERT_TRUE(GetCommState(handle, line));
  line.fDtrEnable = false;
  line.fRtsEnable = false;
  ASSERT_TRUE(SetCommState(handle, line));
  g_raisedLines.clear();

  CloseHandle(handle);
  g_adapter = 0;
  EXPECT_TRUE(g_raisedLines.empty()) << "the close raised DTR/RTS again (lines " << g_raisedLines.front() << ")";
}

}  // namespace
}  // namespace brindel::platform
