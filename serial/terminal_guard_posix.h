// Which terminals a board's line can never be: each one belongs to someone
// (a session, the console) or is no line at all (the multiplexer). Linux
// device numbers; the check is by number so any path to the device is caught.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace brindel::platform {

// The controlling terminals of the processes that the proc folder shows, read
// once: a port list asks about every port it finds, and each look at /proc
// reads every process. Best effort: /proc may hide other users' processes.
class SessionTerminals {
 public:
  explicit SessionTerminals(const std::filesystem::path& proc = "/proc");

  // As TerminalRefusal, from what was read.
  [[nodiscard]] std::string Refusal(dev_t device) const;

 private:
  struct Holder {
    pid_t pid = 0;
    std::string name;
  };
  std::optional<dev_t> m_own;         // this program's terminal
  std::map<dev_t, Holder> m_holders;  // the session leader where it can be seen
};

// Empty when the character device may be a board's line; otherwise what it
// is, in words for the failure box ("the system console").
std::string TerminalRefusal(dev_t device);

// The same for the device numbers that are never a board's line (the alias,
// the console, the multiplexer, the virtual consoles), without the look at
// running sessions: cheap enough for any path, before it is opened.
std::string FixedTerminalRefusal(dev_t device);

}  // namespace brindel::platform
