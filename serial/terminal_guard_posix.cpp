// Terminal refusal on Linux: fixed device numbers, then the controlling
// terminals of the processes /proc lets us see.
#include "terminal_guard_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

namespace brindel::platform {
namespace {

constexpr unsigned kTtyAuxMajor = 5;       // 5,0 /dev/tty; 5,1 /dev/console; 5,2 ptmx
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kLastVirtualConsole = 63;  // minors 64 and up of major 4 are ttyS ports

struct FixedDevice {
  unsigned major;
  unsigned minor;
  const char* what;
};

constexpr std::array<FixedDevice, 3> kFixedDevices = {{
    {kTtyAuxMajor, 0, "the alias for the opening program's own terminal (/dev/tty)"},
    {kTtyAuxMajor, 1, "the system console"},
    {kTtyAuxMajor, 2, "the pseudo-terminal multiplexer (it makes new terminals; no board is behind it)"},
}};

struct SessionTerminal {
  pid_t pid = 0;
  pid_t session = 0;
  std::string name;
  dev_t terminal = 0;
};

// The start of /proc/PID/stat: "pid (comm) state ppid pgrp session tty_nr ...".
// The name may hold blanks and parentheses, so the fields start after the last
// ')'. Plain reads into a small buffer: this runs for every visible process.
std::optional<SessionTerminal> ReadStat(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 512> buffer{};  // the fields needed come well within it
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (got <= 0) return std::nullopt;
  const std::string_view line(buffer.data(), static_cast<std::size_t>(got));
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  SessionTerminal entry;
  entry.name = std::string(line.substr(open + 1, close - open - 1));
  std::from_chars(line.data(), line.data() + open, entry.pid);

  std::string_view rest = line.substr(close + 1);
  std::array<long long, 4> fields{};  // ppid pgrp session tty_nr (state is skipped)
  std::size_t index = 0;
  bool first = true;
  while (!rest.empty() && index < fields.size()) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto end = rest.find(' ');
    if (end == std::string_view::npos) break;
    const std::string_view field = rest.substr(0, end);
    if (!first) std::from_chars(field.data(), field.data() + field.size(), fields[index++]);
    first = false;
    rest.remove_prefix(end);
  }
  if (index < fields.size()) return std::nullopt;
  entry.session = static_cast<pid_t>(fields[2]);
  // tty_nr packs the device as the kernel's old encoding: minor bits 0-7 and 20-31, major 8-19.
  const auto tty = static_cast<unsigned long long>(fields[3]);
  entry.terminal = makedev(static_cast<unsigned>((tty >> 8) & 0xfff),
                           static_cast<unsigned>((tty & 0xff) | ((tty >> 12) & 0xfff00)));
  return entry;
}

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

}  // namespace

std::string FixedTerminalRefusal(dev_t device) {
  const unsigned deviceMajor = major(device);
  const unsigned deviceMinor = minor(device);
  for (const FixedDevice& fixed : kFixedDevices) {
    if (deviceMajor == fixed.major && deviceMinor == fixed.minor) return fixed.what;
  }
  if (deviceMajor == kVirtualConsoleMajor && deviceMinor <= kLastVirtualConsole) return "a virtual console";
  return {};
}

SessionTerminals::SessionTerminals(const std::filesystem::path& proc) {
  if (const auto self = ReadStat((proc / "self" / "stat").c_str())) m_own = self->terminal;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(proc.c_str()), ::closedir);
  if (!folder) return;
  std::string path = proc.native() + "/";
  const std::size_t base = path.size();
  while (const dirent* item = ::readdir(folder.get())) {
    if (!AllDigits(item->d_name)) continue;
    path.resize(base);
    path.append(item->d_name).append("/stat");
    const auto entry = ReadStat(path.c_str());
    if (!entry || entry->terminal == 0) continue;  // no controlling terminal
    // The session leader (the shell) names the session best; else the first seen.
    const auto [held, added] = m_holders.try_emplace(entry->terminal, Holder{entry->pid, entry->name});
    if (!added && entry->pid == entry->session) held->second = {entry->pid, entry->name};
  }
}

std::string SessionTerminals::Refusal(dev_t device) const {
  if (std::string fixed = FixedTerminalRefusal(device); !fixed.empty()) return fixed;
  if (m_own == device) return "this program's own terminal";
  if (const auto held = m_holders.find(device); held != m_holders.end()) {
    return "the terminal of a running session (pid " + std::to_string(held->second.pid) + ", " + held->second.name +
           ")";
  }
  return {};
}

std::string TerminalRefusal(dev_t device) {
  if (std::string fixed = FixedTerminalRefusal(device); !fixed.empty()) return fixed;
  return SessionTerminals().Refusal(device);
}

}  // namespace brindel::platform
