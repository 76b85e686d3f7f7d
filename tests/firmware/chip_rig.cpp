#include "chip_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "state_codes.h"

namespace brindel::test {

std::array<bool, 7> IndicatorsFor(char code) {
  const auto& row = kStateTable[static_cast<std::size_t>(code - kFirstStateCode)];
  std::array<bool, 7> shown{};
  for (std::size_t i = 0; i < row.size(); ++i) shown[i] = row[i];
  return shown;
}

namespace {

// The indicators that LED names stand for: a dark lamp head shows the dark
// lamp panel, a dark pedestrian signal the dark pedestrian panel.
std::array<bool, 7> DisplayOfLeds(std::istringstream& names) {
  std::array<bool, 7> shown{};
  std::string name;
  while (names >> name) {
    if (name == "green") shown[0] = true;
    if (name == "amber") shown[1] = true;
    if (name == "red") shown[2] = true;
    if (name == "walk") shown[4] = true;
    if (name == "dont-walk") shown[5] = true;
  }
  shown[3] = !shown[0] && !shown[1] && !shown[2];
  shown[6] = !shown[4] && !shown[5];
  return shown;
}

std::string Describe(const std::array<bool, 7>& shown) {
  static constexpr const char* kNames[] = {"green", "amber", "red", "dark-lamp", "walk", "dont-walk", "dark-pedestrian"};
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i]) text += std::string(text.empty() ? "" : " ") + kNames[i];
  }
  return text;
}

// Removes the directory at the end of the process: the chips remove their
// sockets as they end, one killed leaves its own behind.
class ModemLinesDirectory {
 public:
  ModemLinesDirectory() {
    if (const char* given = std::getenv("BRINDEL_MODEM_LINES"); given != nullptr && *given != '\0') {
      path_ = given;
      return;
    }
    char dirTemplate[] = "/tmp/brindel-modem-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) return;
    path_ = dirTemplate;
    owned_ = true;
    ::setenv("BRINDEL_MODEM_LINES", path_.c_str(), 1);
  }
  ~ModemLinesDirectory() {
    if (owned_) std::filesystem::remove_all(path_);
  }
  ModemLinesDirectory(const ModemLinesDirectory&) = delete;
  ModemLinesDirectory& operator=(const ModemLinesDirectory&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool owned_ = false;
};

}  // namespace

const std::string& ModemLinesDirOfThisProcess() {
  static const ModemLinesDirectory directory;
  return directory.Path();
}

ChipRig::ChipRig(std::vector<std::string> extraArgs, std::string firmware) {
  char logTemplate[] = "/tmp/brindel-chip-log-XXXXXX";
  const int fd = ::mkstemp(logTemplate);
  if (fd >= 0) ::close(fd);
  logPath_ = logTemplate;
  modemLinesDir_ = ModemLinesDirOfThisProcess();
  std::vector<std::string> args = {"--log", logPath_};
  // Used only with a bootloader: the chip as an Uno.
  if (!modemLinesDir_.empty()) args.insert(args.end(), {"--modem-lines", modemLinesDir_});
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (!firmware.empty()) args.push_back(firmware);
  process_ = std::make_unique<TargetProcess>(args);
  slavePath_ = process_->ReadLine();
  if (slavePath_.empty()) ADD_FAILURE() << "the simulated chip gave no line: " << process_->Stderr();
}

ChipRig::~ChipRig() {
  CloseLine();
  process_.reset();
  std::remove(logPath_.c_str());

}

bool ChipRig::OpenLine() {
  line_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line_ < 0) ADD_FAILURE() << "cannot open " << slavePath_;
  return line_ >= 0;
}

void ChipRig::CloseLine() {
  if (line_ >= 0) ::close(line_);
  line_ = -1;
}

void ChipRig::DropWaiting() { ::tcflush(line_, TCIFLUSH); }

bool ChipRig::SetBaud(int baud) {
  struct Speed {
    int baud;
    speed_t code;
  };
  static constexpr Speed kSpeeds[] = {{9600, B9600}, {19200, B19200}, {38400, B38400},
                                      {57600, B57600}, {115200, B115200}, {230400, B230400}};
  termios settings{};
  if (::tcgetattr(line_, &settings) != 0) return false;
  for (const Speed& speed : kSpeeds) {
    if (speed.baud != baud) continue;
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, speed.code);
    ::cfsetospeed(&settings, speed.code);
    return ::tcsetattr(line_, TCSANOW, &settings) == 0;
  }
  return false;
}

void ChipRig::Send(const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::write(line_, bytes.data() + sent, bytes.size() - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
      continue;
    }
    pollfd entry{line_, POLLOUT, 0};
    if (::poll(&entry, 1, 1000) <= 0) {
      ADD_FAILURE() << "the line takes no more bytes";
      return;
    }
  }
}

Bytes ChipRig::Receive(int waitMs, std::size_t count) {
  Bytes bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{line_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t buffer[256];
    const ssize_t got = ::read(line_, buffer, sizeof buffer);
    if (got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

std::vector<ChipEvent> ChipRig::Log() const {
  std::vector<ChipEvent> events;
  std::ifstream file(logPath_);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    ChipEvent event;
    std::string kind;
    if (!(words >> event.micros >> kind)) continue;  // a line still being written
    if (kind == "leds") {
      event.kind = ChipEvent::Kind::Leds;
      event.display = DisplayOfLeds(words);
    } else if (kind == "rx" || kind == "noise") {
      event.kind = kind == "rx" ? ChipEvent::Kind::Received : ChipEvent::Kind::Noise;
      words >> event.byte;
    } else if (kind == "tx") {
      event.kind = ChipEvent::Kind::Sent;
      std::string text;
      words >> text;
      event.byte = text.size() == 1 ? static_cast<unsigned char>(text[0]) : std::stoi(text, nullptr, 16);
    } else if (kind == "reset") {
      event.kind = ChipEvent::Kind::Reset;
      words >> event.cause;
    } else if (kind == "lost" || kind == "overrun") {
      event.kind = kind == "lost" ? ChipEvent::Kind::Lost : ChipEvent::Kind::Overrun;
      words >> event.byte;
    } else if (kind == "host") {
      event.kind = ChipEvent::Kind::Host;
      std::string flag;
      words >> event.byte >> flag;
      event.framingError = flag == "fe";
    } else if (kind == "app") {
      event.kind = ChipEvent::Kind::AppStarted;
    } else if (kind == "lines") {
      event.kind = ChipEvent::Kind::Lines;
      std::string name;
      while (words >> name) {
        event.dtr = event.dtr || name == "dtr";
        event.rts = event.rts || name == "rts";
      }
    } else {
      continue;
    }
    events.push_back(event);
  }
  return events;
}

::testing::AssertionResult LedsMatchEveryCode(const std::vector<ChipEvent>& log) {
  std::array<bool, 7> lit{};
  bool ledsKnown = false;
  int codes = 0;
  for (const ChipEvent& event : log) {
    if (event.kind == ChipEvent::Kind::Leds) {
      lit = event.display;
      ledsKnown = true;
      bool named = false;
      for (char code = kFirstStateCode; code <= kLastStateCode; ++code) named = named || IndicatorsFor(code) == lit;
      if (!named) return ::testing::AssertionFailure() << "LEDs " << Describe(lit) << " at " << event.micros << " us";
    } else if (event.kind == ChipEvent::Kind::Sent) {
      const char code = static_cast<char>(event.byte);
      if (code < kFirstStateCode || code > kLastStateCode) {
        return ::testing::AssertionFailure() << "byte " << event.byte << " sent at " << event.micros << " us is no code";
      }
      if (!ledsKnown || IndicatorsFor(code) != lit) {
        return ::testing::AssertionFailure() << "code " << code << " sent at " << event.micros << " us while the LEDs showed "
                                             << Describe(lit);
      }
      ++codes;
    }
  }
  return ::testing::AssertionSuccess() << codes << " codes";
}

std::string SentCodes(const std::vector<ChipEvent>& log) {
  std::string codes;
  for (const ChipEvent& event : log) {
    if (event.kind == ChipEvent::Kind::Sent) codes += static_cast<char>(event.byte);
  }
  return codes;
}

std::vector<ChipEvent> LedChanges(const std::vector<ChipEvent>& log) {
  std::vector<ChipEvent> changes;
  for (const ChipEvent& event : log) {
    if (event.kind == ChipEvent::Kind::Leds) changes.push_back(event);
  }
  return changes;
}

std::vector<ChipEvent> SinceAppStarted(const std::vector<ChipEvent>& log) {
  std::size_t start = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].kind == ChipEvent::Kind::AppStarted) start = i;
  }
  std::vector<ChipEvent> since;
  for (std::size_t i = start; i-- > 0;) {
    if (log[i].kind == ChipEvent::Kind::Leds) {
      since.push_back(log[i]);
      break;
    }
  }
  since.insert(since.end(), log.begin() + static_cast<std::ptrdiff_t>(start), log.end());
  return since;
}

int CountOf(const std::vector<ChipEvent>& log, ChipEvent::Kind kind) {
  int count = 0;
  for (const ChipEvent& event : log) count += event.kind == kind;
  return count;
}

}  // namespace brindel::test
