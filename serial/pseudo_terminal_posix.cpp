// Pseudo-terminal pairs from the POSIX multiplexor.
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brindel::platform {

std::optional<PseudoTerminal> OpenPseudoTerminal(const LineSettings& settings, std::string* error) {
  auto fail = [&](const char* step) -> std::optional<PseudoTerminal> {
    if (error != nullptr) *error = std::string(step) + ": " + std::strerror(errno);
    return std::nullopt;
  };
  PseudoTerminal pair;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return fail("posix_openpt");
  pair.master = CommHandle::Adopt(master);
  if (::grantpt(master) != 0) return fail("grantpt");
  if (::unlockpt(master) != 0) return fail("unlockpt");
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return fail("ptsname");
  pair.slavePath = name;
  // Non-blocking like every other handle of the layer: reads and writes wait with poll.
  const int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");

  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) return fail("open slave");
  pair.slave = CommHandle::Adopt(slave);
  // Raw from the start: nothing the board writes is echoed back or translated.
  if (!SetCommState(pair.slave, settings)) return fail("configure slave");
  return pair;
}

}  // namespace brindel::platform
