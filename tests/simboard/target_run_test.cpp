// The built brindel-target against a real peer: the test stands where the
// program would, on the other end of the board's line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "comm_device.h"
#include "phase_plan.h"
#include "polling_pc.h"
#include "pseudo_terminal.h"
#include "serial_comm.h"
#include "session_terminal.h"
#include "state_codes.h"
#include "target_process.h"

extern char** environ;

namespace brindel::test {
namespace {

using namespace std::chrono_literals;
using platform::CommHandle;
using Bytes = std::vector<std::uint8_t>;

bool IsCode(std::uint8_t byte) { return IsStateCode(static_cast<signed char>(byte)); }

// What arrives within the wait, up to max bytes.
Bytes ReadFor(CommHandle& line, std::size_t max, std::chrono::milliseconds wait) {
  platform::CommTimeouts timeouts;
  timeouts.ReadTotalTimeoutConstant = static_cast<int>(wait.count());
  platform::SetCommTimeouts(line, timeouts);
  Bytes buffer(max);
  const auto result = platform::ReadFile(line, buffer);
  buffer.resize(result.count);
  return buffer;
}

bool Send(const CommHandle& line, std::uint8_t byte) { return platform::WriteFile(line, Bytes{byte}); }

class TargetRunTest : public ::testing::Test {
 protected:
  // Starts the board on a new pseudo-terminal and opens its slave as the program does.
  void Start(std::vector<std::string> extra, bool quiet = true) {
    std::vector<std::string> args{"--pty"};
    if (quiet) args.push_back("--quiet");
    args.insert(args.end(), extra.begin(), extra.end());
    target_ = std::make_unique<TargetProcess>(args);
    ASSERT_TRUE(target_->Started());
    slavePath_ = target_->ReadLine();
    ASSERT_FALSE(slavePath_.empty()) << target_->Stderr();
    platform::OpenFailure failure;
    line_ = platform::OpenDevice(slavePath_, &failure);
    ASSERT_TRUE(line_) << DescribeOpenFailure(failure);
    ASSERT_TRUE(platform::SetCommState(line_, TargetLineSettings()));
  }

  // One poll as the program makes it: a speed byte out, the answer back.
  Bytes Exchange(std::uint8_t speed, std::size_t expect = 1, std::chrono::milliseconds wait = 1000ms) {
    EXPECT_TRUE(Send(line_, speed));
    return ReadFor(line_, expect, wait);
  }

  // Polls at this speed for a while; the distinct codes seen.
  std::set<std::uint8_t> PollFor(std::uint8_t speed, std::chrono::milliseconds span) {
    std::set<std::uint8_t> seen;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      const Bytes answer = Exchange(speed);
      EXPECT_EQ(answer.size(), 1u);
      if (answer.size() == 1) seen.insert(answer[0]);
      std::this_thread::sleep_for(10ms);
    }
    return seen;
  }

  std::unique_ptr<TargetProcess> target_;
  std::string slavePath_;
  CommHandle line_;
};

TEST_F(TargetRunTest, AnswersTheSpeedByteAndResendsAfterSilence) {
  Start({});
  EXPECT_EQ(Exchange(50), Bytes{'A'});  // dark until the first phase has run
  // The speed byte "lost": the board picks the exchange up again by itself.
  const Bytes resent = ReadFor(line_, 2, 1700ms);
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_TRUE(IsCode(resent[0]));
}

TEST_F(TargetRunTest, PaceFollowsTheSpeed) {
  Start({});
  // 300 ms phases: round the dark phase, green, amber and red in 1.2 s.
  const auto fast = PollFor(1, 1500ms);
  EXPECT_GE(fast.size(), 4u);
  for (std::uint8_t code : fast) EXPECT_TRUE(IsCode(code)) << int{code};
  // 4 s phases, counted from the phase now lit: every answer the same.
  const auto slow = PollFor(100, 400ms);
  EXPECT_EQ(slow.size(), 1u);
}

TEST_F(TargetRunTest, LogsEachPhaseChangeOnStandardError) {
  Start({}, /*quiet=*/false);
  PollFor(1, 1700ms);
  target_->Signal(SIGTERM);
  ASSERT_EQ(target_->WaitExit(), 0);
  const std::string log = target_->Stderr();
  EXPECT_NE(log.find(" E Green lamp, don't walk (speed 1)\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" L Red lamp, walk (speed 1)\n"), std::string::npos) << log;
  std::istringstream lines(log);
  const std::regex shape(R"(\d\d:\d\d:\d\d\.\d{3} [A-L] [A-Z][a-z' ,]+ \(speed \d+\))");
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST_F(TargetRunTest, StopAfterHangsTheBoard) {
  Start({"--stop-after", "2"});
  EXPECT_EQ(Exchange(1).size(), 1u);
  EXPECT_EQ(Exchange(1).size(), 1u);
  EXPECT_TRUE(Exchange(1, 1, 400ms).empty());
}

TEST_F(TargetRunTest, InvalidEverySendsNonCodesAmongTheCodes) {
  Start({"--invalid-every", "2"});
  for (int i = 1; i <= 4; ++i) {
    const Bytes answer = Exchange(50);
    ASSERT_EQ(answer.size(), 1u) << "answer " << i;
    EXPECT_EQ(IsCode(answer[0]), i % 2 == 1) << "answer " << i;
  }
}

TEST_F(TargetRunTest, BurstQueuesSeveralCodesPerByteAndTheNextWhenAllAreAnswered) {
  Start({"--burst", "3"});
  EXPECT_EQ(Exchange(50, 3), (Bytes{'A', 'A', 'A'}));
  EXPECT_TRUE(ReadFor(line_, 1, 100ms).empty());
  EXPECT_TRUE(Exchange(50, 1, 100ms).empty());
  EXPECT_TRUE(Exchange(50, 1, 100ms).empty());
  EXPECT_EQ(Exchange(50, 3), (Bytes{'A', 'A', 'A'}));
}

// The program itself against a PC polling as the window does, in real time.
TEST_F(TargetRunTest, StallsOfTheProgramAreAbsorbed) {
  Start({});
  FdLine line(line_.Native());
  ExpectStallsAbsorbed(line, /*simulated=*/false);
}

TEST_F(TargetRunTest, RunAfterStopStartsAtOnce) {
  Start({});
  FdLine line(line_.Native());
  ExpectRunAfterStopStartsAtOnce(line);
}

TEST_F(TargetRunTest, LostBytesAreRecoveredByTheResend) {
  Start({});
  FdLine line(line_.Native());
  ExpectLostBytesRecovered(line);
}

TEST_F(TargetRunTest, MishapsLeaveAtMostOneCodeWaiting) {
  Start({});
  FdLine line(line_.Native());
  ExpectMishapsHealed(line, /*simulated=*/false);
}

TEST_F(TargetRunTest, EveryPhaseIsSeenAtTheFastEnd) {
  for (const int speed : {1, 2, 3}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    Start({});
    FdLine line(line_.Native());
    ExpectEveryPhaseSeen(line, static_cast<std::uint8_t>(speed), simboard::PhaseDuration(speed).count(),
                         /*simulated=*/false);
  }
}

TEST_F(TargetRunTest, DelayHoldsTheAnswerBack) {
  Start({"--delay", "300"});
  EXPECT_TRUE(Exchange(50, 1, 150ms).empty());
  EXPECT_EQ(ReadFor(line_, 1, 1000ms), Bytes{'A'});
}

TEST_F(TargetRunTest, HangUpAfterDropsTheLineAndExits) {
  const std::filesystem::path link = std::filesystem::temp_directory_path() / ("brindel-hangup-" + std::to_string(::getpid()));
  Start({"--hang-up-after", "2", "--link", link.string()});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Exchange(50).size(), 1u);
  EXPECT_EQ(Exchange(50).size(), 1u);
  ASSERT_TRUE(Send(line_, 50));
  platform::SetCommTimeouts(line_, {0, 0, 1000});
  std::uint8_t byte = 0;
  EXPECT_TRUE(platform::ReadFile(line_, {&byte, 1}).hungUp);
  EXPECT_EQ(target_->WaitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(TargetRunTest, NeverReadTalksUnaskedAndLetsTheLineFill) {
  Start({"--never-read"});
  const Bytes unasked = ReadFor(line_, 1, 500ms);
  ASSERT_EQ(unasked.size(), 1u);
  EXPECT_TRUE(IsCode(unasked[0]));
  platform::SetCommTimeouts(line_, {0, 0, 0});
  const Bytes block(4096, 50);
  bool full = false;
  for (int i = 0; i < 4096 && !full; ++i) full = !platform::WriteFile(line_, block);
  EXPECT_TRUE(full) << "16 MiB went into a board that never reads";
}

TEST_F(TargetRunTest, StopsCleanlyOnSigtermSigintAndSighupRemovingTheLink) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("brindel-link-" + std::to_string(::getpid()));
    Start({"--link", link.string()});
    EXPECT_EQ(std::filesystem::read_symlink(link), slavePath_);
    EXPECT_EQ(Exchange(50).size(), 1u);
    target_->Signal(signal);
    EXPECT_EQ(target_->WaitExit(), 0) << target_->Stderr();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  }
}

TEST_F(TargetRunTest, ASecondBoardOnTheSameLinkRefusesWhileTheFirstServes) {
  const std::filesystem::path link =
      std::filesystem::temp_directory_path() / ("brindel-link-twice-" + std::to_string(::getpid()));
  Start({"--link", link.string()});
  TargetProcess second({"--pty", "--quiet", "--link", link.string()});
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_NE(second.Stderr().find("which is live"), std::string::npos) << second.Stderr();
  EXPECT_EQ(std::filesystem::read_symlink(link), slavePath_) << "the first board's link was taken";
  EXPECT_EQ(Exchange(50).size(), 1u) << "the first board still serves";
  target_->Signal(SIGTERM);
  EXPECT_EQ(target_->WaitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// Standard output and error are a pipe whose reader has gone (a log piped
// into a pager that was quit): the log ends, the board serves on.
TEST(TargetProcessTest, OutputNobodyReadsEndsTheLogNotTheBoard) {
  const std::filesystem::path link =
      std::filesystem::temp_directory_path() / ("brindel-link-pipe-" + std::to_string(::getpid()));
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::close(out[0]);  // nobody will ever read
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<std::string> args{BRINDEL_TARGET_PATH, "--pty", "--link", link.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, BRINDEL_TARGET_PATH, &actions, nullptr, argv.data(), environ), 0);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  int status = 0;
  auto running = [&] { return ::waitpid(pid, &status, WNOHANG) == 0; };
  for (int i = 0; i < 200 && !std::filesystem::exists(link) && running(); ++i) std::this_thread::sleep_for(10ms);
  CommHandle line = platform::OpenDevice(link.string());
  ASSERT_TRUE(line.IsOpen());
  ASSERT_TRUE(platform::SetCommState(line, TargetLineSettings()));
  // Speed 1: a phase change, and so a log line, every 300 ms.
  int answers = 0;
  for (int i = 0; i < 30; ++i) {
    EXPECT_TRUE(Send(line, 1));
    answers += static_cast<int>(ReadFor(line, 1, 200ms).size());
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(answers, 25);
  ASSERT_TRUE(running()) << "died: " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  ::kill(pid, SIGTERM);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "the link was left behind";
}

// The board refuses a terminal as the program does, and leaves it as it found it.
TEST(TargetProcessTest, DeviceThatIsSomeonesTerminalIsRefused) {
  SessionTerminal session;
  ASSERT_TRUE(session.Ok());
  const termios before = session.Settings();
  struct Case {
    std::string device;
    std::string says;
  };
  for (const Case& c : {Case{session.SlavePath(), "the terminal of a running session (pid " +
                                                      std::to_string(session.Pid()) + ", sleep)"},
                        Case{"/dev/tty", "/dev/tty: not opened"}, Case{"/dev/ptmx", "multiplexer"}}) {
    SCOPED_TRACE(c.device);
    TargetProcess target({"--device", c.device, "--quiet"});
    EXPECT_EQ(target.WaitExit(), 1);
    EXPECT_NE(target.Stderr().find(c.says), std::string::npos) << target.Stderr();
  }
  EXPECT_TRUE(SameSettings(session.Settings(), before));
  EXPECT_TRUE(session.Written().empty());
}

TEST(TargetProcessTest, DeviceSettingsGoBackWhenTheBoardEnds) {
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings());
  ASSERT_TRUE(pair);
  // A line left in the usual cooked state, as a real adapter often is.
  termios cooked{};
  ASSERT_EQ(::tcgetattr(pair->slave.Native(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  ::cfsetispeed(&cooked, B9600);
  ::cfsetospeed(&cooked, B9600);
  ASSERT_EQ(::tcsetattr(pair->slave.Native(), TCSANOW, &cooked), 0);
  ASSERT_EQ(::tcgetattr(pair->slave.Native(), &cooked), 0);

  TargetProcess target({"--device", pair->slavePath, "--quiet"});
  auto speedNow = [&] {
    termios now{};
    ::tcgetattr(pair->slave.Native(), &now);
    return ::cfgetospeed(&now);
  };
  for (int i = 0; i < 500 && speedNow() != B57600; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(speedNow(), B57600) << "the board never set its line up: " << target.Stderr();
  ::tcflush(pair->master.Native(), TCIOFLUSH);
  const Bytes answer = (Send(pair->master, 50), ReadFor(pair->master, 1, 2000ms));
  ASSERT_EQ(answer.size(), 1u) << target.Stderr();
  EXPECT_TRUE(IsCode(answer[0])) << "the board serves";
  target.Signal(SIGTERM);
  EXPECT_EQ(target.WaitExit(), 0);
  termios after{};
  ::tcgetattr(pair->slave.Native(), &after);
  EXPECT_TRUE(SameSettings(after, cooked)) << "the device was left as the board set it";
}

TEST(TargetProcessTest, ExitsAtEndOfStandardInputWhenAsked) {
  TargetProcess target({"--pty", "--quiet", "--exit-on-stdin-eof"}, /*stdinPipe=*/true);
  ASSERT_FALSE(target.ReadLine().empty());
  EXPECT_FALSE(target.WaitExit(300ms)) << "ended while its parent still held the pipe";
  target.CloseStdin();
  EXPECT_EQ(target.WaitExit(), 0);
}

TEST(TargetProcessTest, ServesARealDeviceAndExitsWhenItBreaks) {
  // A pseudo-terminal stands in for the serial adapter: the board opens the
  // slave as a device and the test talks on the master.
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings());
  ASSERT_TRUE(pair);
  TargetProcess target({"--device", pair->slavePath, "--quiet"});
  platform::SetCommTimeouts(pair->master, {0, 0, 2000});
  // The board may not have opened the device yet: poll until it answers.
  Bytes answer;
  for (int i = 0; i < 20 && answer.empty(); ++i) {
    ASSERT_TRUE(Send(pair->master, 50));
    answer = ReadFor(pair->master, 1, 250ms);
  }
  ASSERT_EQ(answer.size(), 1u) << target.Stderr();
  EXPECT_TRUE(IsCode(answer[0]));
  platform::CloseHandle(pair->master);
  platform::CloseHandle(pair->slave);
  EXPECT_EQ(target.WaitExit(), 1);
  EXPECT_NE(target.Stderr().find("the line broke"), std::string::npos) << target.Stderr();
}

TEST(TargetProcessTest, BadOptionsExitTwoWithOneLine) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--pty", "--bogus"}, {"--pty", "--delay", "soon"}, {"--device"}}) {
    TargetProcess target(args);
    EXPECT_EQ(target.WaitExit(), 2);
    const std::string error = target.Stderr();
    EXPECT_TRUE(error.starts_with("brindel-target: ")) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
  TargetProcess help({"--help"});
  EXPECT_TRUE(help.ReadLine().starts_with("Usage: brindel-target"));
  EXPECT_EQ(help.WaitExit(), 0);
}

}  // namespace
}  // namespace brindel::test
