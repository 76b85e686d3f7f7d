// What an open must never do to a user: take this program's own terminal,
// give advice that does not help, or lay out a megabyte name.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sched.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "serial_comm.h"
#include "temp_dir.h"

namespace brindel {
namespace {

using platform::OpenError;
using platform::OpenFailure;

// Runs the check in a child process and passes when it exits 0; the child
// may change its session or user without touching the test program.
void InChild(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(check());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child died";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check failed at step " << WEXITSTATUS(status);
}

TEST(OpenSafety, ThisProgramsOwnTerminalIsRefusedByEveryPath) {
  InChild([] {
    // A session of its own, whose terminal is a fresh pseudo-terminal.
    if (::setsid() < 0) return 1;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 2;
    const std::string slave = ::ptsname(master);
    const int own = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (own < 0) return 3;
    const std::string ownText = "this program's own terminal";
    int step = 10;
    for (const std::string& path : {slave, "/proc/self/fd/" + std::to_string(own)}) {
      OpenFailure failure;
      if (platform::OpenDevice(path, &failure).IsOpen()) return step;
      if (failure.cause != OpenError::Refused || failure.refusal != ownText) return step + 1;
      if (DescribeOpenFailure(failure) != path + ": not opened. It is " + ownText + ", not a board's line.") return step + 2;
      step += 10;
    }
    OpenFailure alias;  // opening it would reach the same terminal
    if (platform::OpenDevice("/dev/tty", &alias).IsOpen() || alias.cause != OpenError::Refused) return 40;
    return 0;
  });
}

// Opening some devices does something by itself: the multiplexer makes a new
// terminal, a FIFO's open wakes the program waiting at its other end. So they
// are refused by what the path leads to before any open, links included.
bool OpenedSince(int watch) {
  pollfd ready{watch, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

TEST(OpenSafety, RefusedDevicesBehindALinkAreNeverOpened) {
  test::TempCwd cwd;
  const std::string link = (cwd.Path() / "board").string();

  {
    SCOPED_TRACE("a link to a FIFO with a reader waiting at its open");
    const std::string fifo = (cwd.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, link);
    const pid_t reader = ::fork();
    if (reader == 0) ::_exit(::open(fifo.c_str(), O_RDONLY) >= 0 ? 0 : 1);  // blocks until a writer opens
    OpenFailure failure;
    EXPECT_FALSE(platform::OpenDevice(link, &failure).IsOpen());
    EXPECT_EQ(failure.cause, OpenError::NotSerial);
    ::usleep(100'000);
    int status = 0;
    EXPECT_EQ(::waitpid(reader, &status, WNOHANG), 0) << "the open reached the FIFO and woke its reader";
    ::kill(reader, SIGKILL);
    ::waitpid(reader, &status, 0);
    std::filesystem::remove(link);
  }

  if (::geteuid() != 0) GTEST_SKIP() << "device nodes and a private pseudo-terminal instance need root";
  struct Case {
    const char* name;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"a link to the multiplexer", "the pseudo-terminal multiplexer (it makes new terminals; no board is behind it)"},
      {"a link to a console node", "the system console"},
      {"a link to the terminal alias", "the alias for the opening program's own terminal (/dev/tty)"},
  };
  const std::vector<dev_t> devices = {makedev(5, 2), makedev(5, 1), makedev(5, 0)};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string dir = cwd.Path().string();
    InChild([&] {
      // The multiplexer of a devpts instance of this child's own, so no other
      // program's terminals come or go on it while the open is watched.
      std::string node = dir + "/node";
      std::string watched = node;  // where an open leaves its mark
      std::uint32_t mark = IN_OPEN;
      if (i == 0) {
        const std::string pts = dir + "/pts";
        ::mkdir(pts.c_str(), 0755);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("devpts", pts.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
          return 0;  // no mounts here (a container?): nothing to watch
        }
        node = pts + "/ptmx";
        // Its opens are not reported on the node: each makes a terminal there.
        watched = pts;
        mark = IN_CREATE;
      } else if (::mknod(node.c_str(), S_IFCHR | 0600, devices[i]) != 0) {
        return 0;
      }
      const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (watch < 0 || ::inotify_add_watch(watch, watched.c_str(), mark) < 0) return 1;
      std::filesystem::remove(link);
      std::filesystem::create_symlink(node, link);
      OpenFailure failure;
      if (platform::OpenDevice(link, &failure).IsOpen()) return 2;
      if (failure.cause != OpenError::Refused || failure.refusal != cases[i].refusal) return 3;
      if (OpenedSince(watch)) return 4;
      // The watch itself works: an open of the node is seen.
      const int probe = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (probe >= 0) {
        ::close(probe);
        if (!OpenedSince(watch)) return 5;
      }
      return 0;
    });
  }
}

// Permission denied, seen by an ordinary user: advice only where it helps.
TEST(OpenSafety, PermissionAdviceNamesAGroupOnlyWhenJoiningItGrantsAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "device nodes and a second user need root";
  test::TempCwd cwd;
  constexpr uid_t kUser = 65534;  // nobody: not in any group below
  constexpr gid_t kDialout = 20;
  constexpr gid_t kTty = 5;
  // A character device number that no driver serves: the open fails on
  // permissions before any driver would see it.
  const dev_t device = makedev(240, 0);
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool node;
    std::string expected;  // after "<path>: "
  };
  const std::vector<Case> cases = {
      {"group may read and write", 0660, 0, kDialout, true,
       "permission denied. Add your user to the group \"dialout\" and log in again for it to take effect."},
      {"another user's terminal", 0620, 0, kTty, true,
       "permission denied (owner root, group tty, mode crw--w----)."},
      {"group may only read", 0640, 0, kDialout, true,
       "permission denied (owner root, group dialout, mode crw-r-----)."},
      {"root's group", 0660, 0, 0, true, "permission denied (owner root, group root, mode crw-rw----)."},
      {"the user owns it", 0060, kUser, kDialout, true,
       "permission denied (owner nobody, group dialout, mode c---rw----)."},
      {"not a device at all", 0600, 0, 0, false, "not a serial device."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (cwd.Path() / "node").string();
    std::filesystem::remove(path);
    if (c.node) {
      if (::mknod(path.c_str(), S_IFCHR | c.mode, device) != 0) GTEST_SKIP() << "no device nodes here (a container?)";
    } else {
      cwd.WriteFile("node", "secret\n");
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ::chmod(cwd.Path().c_str(), 0755);
    InChild([&] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) return 1;
      OpenFailure failure;
      if (platform::OpenDevice(path, &failure).IsOpen()) return 2;
      return DescribeOpenFailure(failure) == path + ": " + c.expected ? 0 : 3;
    });
  }
}

TEST(OpenSafety, LongNamesAreCutInTheMiddleOnCharacterBoundaries) {
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string sixty(60, 'a');
  const std::string euro = "\u20ac";  // three bytes
  const std::vector<Case> cases = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {std::string(123, 'b'), std::string(123, 'b')},  // no shorter with the ellipsis
      {sixty + std::string(1 << 20, 'm') + sixty, sixty + ellipsis + sixty},
      // The cut falls inside a three-byte character on both sides: whole characters only.
      {std::string(59, 'a') + euro + std::string(100, 'm') + euro + std::string(59, 'z'),
       std::string(59, 'a') + ellipsis + std::string(59, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(ElideMiddle(c.text, 60), c.expected);

  OpenFailure failure{OpenError::NoDevice, ENOENT, "/dev/" + std::string(1 << 20, 'x') + "/end"};
  const std::string detail = DescribeOpenFailure(failure);
  EXPECT_LT(detail.size(), 200u);
  EXPECT_TRUE(detail.starts_with("/dev/xxx")) << detail;
  EXPECT_NE(detail.find(ellipsis), std::string::npos) << detail;
  EXPECT_NE(detail.find("x/end: no such device."), std::string::npos) << detail;
}

}  // namespace
}  // namespace brindel
