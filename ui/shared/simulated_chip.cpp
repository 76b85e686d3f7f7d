#include "simulated_chip.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "firmware_file.h"

extern char** environ;

namespace brindel {
namespace {

using namespace std::chrono_literals;

// How long the simulator may take to print its line's path.
constexpr auto kStartWait = 10s;

// A descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = other.m_fd;
      other.m_fd = -1;
    }
    return *this;
  }
  [[nodiscard]] int Get() const { return m_fd; }

 private:
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int m_fd;
};

// The LED names in the simulator's log (chipsim/event_log.cpp), by bit.
constexpr const char* kLedNames[] = {"red", "amber", "green", "walk", "dont-walk"};

std::string LastLineOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

std::filesystem::path SimulatorPath() {
  if (const char* given = std::getenv("BRINDEL_BOARD_SIM"); given != nullptr && *given != '\0') return given;
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) return "brindel-board-sim";
  const std::filesystem::path beside = self.parent_path() / "brindel-board-sim";
  if (std::filesystem::exists(beside, code)) return beside;
  return self.parent_path().parent_path() / "lib" / "brindel" / "brindel-board-sim";
}

std::unique_ptr<SimulatedChip> SimulatedChip::Start(const std::filesystem::path& firmware, std::string* error,
                                                    const std::filesystem::path& simulator) {
  const programmer::FileCheck check = programmer::LoadFirmwareFile(firmware);
  if (!check.image) {
    *error = "Cannot run " + programmer::FileName(firmware) + " on the simulated chip: " + check.reason + ".";
    return nullptr;
  }
  auto chip = std::make_unique<SimulatedChip>(Key{});
  chip->m_firmware = std::filesystem::absolute(firmware);
  char dirTemplate[] = "/tmp/brindel-chip-XXXXXX";
  if (::mkdtemp(dirTemplate) == nullptr) {
    *error = "Cannot run the simulated chip: no folder for its record.";
    return nullptr;
  }
  chip->m_dir = dirTemplate;

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *error = "Cannot run the simulated chip: no pipe.";
    return nullptr;
  }
  Fd readEnd(pipeEnds[0]);
  Fd writeEnd(pipeEnds[1]);
  const std::string log = (chip->m_dir / "chip.log").string();
  const std::string errors = (chip->m_dir / "stderr").string();
  const std::string program = simulator.string();
  const std::string file = chip->m_firmware.string();
  std::vector<std::string> args{program, "--log", log, file};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Forked rather than spawned, so the child can ask to be ended with this
  // program (PR_SET_PDEATHSIG): a simulator left running after a crash or a
  // kill -9 of the window would run on for ever. Between fork and exec the
  // child makes only async-signal-safe calls; everything it needs is made here.
  const std::string cannotStart = "cannot start " + program + "\n";
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the parent went before the request took hold
    const int errorsFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (errorsFd < 0 || nullFd < 0 || ::dup2(writeEnd.Get(), STDOUT_FILENO) < 0 ||
        ::dup2(errorsFd, STDERR_FILENO) < 0 || ::dup2(nullFd, STDIN_FILENO) < 0) {
      ::_exit(127);
    }
    ::execve(program.c_str(), argv.data(), environ);
    [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, cannotStart.data(), cannotStart.size());
    ::_exit(127);
  }
  if (pid < 0) {
    *error = "Cannot run the simulated chip: no process for it.";
    return nullptr;
  }
  chip->m_pid = pid;
  writeEnd = Fd();  // the child's copy is its output; EOF here once it ends

  // The first line of its output is the line's path.
  const auto until = std::chrono::steady_clock::now() + kStartWait;
  std::string output;
  while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd entry{readEnd.Get(), POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (got <= 0) break;  // it ended
    output.append(buffer, static_cast<std::size_t>(got));
  }
  if (output.find('\n') == std::string::npos) {
    const std::string said = LastLineOf(errors);
    *error = "The simulated chip did not start" + (said.empty() ? std::string(".") : ": " + said);
    return nullptr;  // the destructor ends it
  }
  chip->m_linePath = output.substr(0, output.find('\n'));
  chip->m_lastSent = std::chrono::steady_clock::now();
  return chip;
}

SimulatedChip::SimulatedChip(Key /*only Start*/) {}

SimulatedChip::~SimulatedChip() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  std::error_code code;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, code);
}

void SimulatedChip::Poll() {
  ReadLog();
  if (m_pid <= 0) return;
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    Finish(status);
    ReadLog();
  }
}

void SimulatedChip::Finish(int status) {
  const std::string said = LastLineOf(m_dir / "stderr");
  if (WIFSIGNALED(status)) {
    m_ended = "the simulator was ended by signal " + std::to_string(WTERMSIG(status));
  } else {
    m_ended = "the simulated chip stopped" + (said.empty() ? std::string() : ": " + said);
  }
}

void SimulatedChip::ReadLog() {
  std::ifstream log(m_dir / "chip.log", std::ios::binary);
  if (!log) return;
  log.seekg(static_cast<std::streamoff>(m_logRead));
  std::ostringstream text;
  text << log.rdbuf();
  const std::string fresh = text.str();
  m_logRead += fresh.size();
  m_partialLine += fresh;
  std::size_t start = 0;
  for (std::size_t end; (end = m_partialLine.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream line(m_partialLine.substr(start, end - start));
    std::string micros;
    std::string kind;
    line >> micros >> kind;
    if (kind == "tx") {
      ++m_sent;
      m_lastSent = std::chrono::steady_clock::now();
    } else if (kind == "leds") {
      m_leds = {};
      std::string name;
      while (line >> name) {
        for (std::size_t bit = 0; bit < m_leds.size(); ++bit) {
          if (name == kLedNames[bit]) m_leds[bit] = true;
        }
      }
    }
  }
  m_partialLine.erase(0, start);
}

}  // namespace brindel
