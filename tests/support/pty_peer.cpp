/*
 * Moves bytes over the master side of a pseudo-terminal pair whose two descriptors and slave path
 * the constructor takes over. When no pair can be made it returns early, so tests check Ok()
 * before they send or receive.
 */
#include "pty_peer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "pseudo_terminal.h"
#include "serial_comm.h"

namespace brindel::test {

PtyPeer::PtyPeer() {
  std::string error;
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings(), &error);
  if (!pair) {
    ADD_FAILURE() << "no pseudo-terminal: " << error;
    return;
  }
  master_ = std::move(pair->master);
  keeper_ = std::move(pair->slave);
  slavePath_ = pair->slavePath;
}

PtyPeer::~PtyPeer() = default;

std::string PtyPeer::DevName() const {
  const std::string prefix = "/dev/";
  return slavePath_.rfind(prefix, 0) == 0 ? slavePath_.substr(prefix.size()) : slavePath_;
}

void PtyPeer::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::write(master_.Native(), bytes.data() + sent, bytes.size() - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else {
      // A write that makes no progress waits up to a second for room and then tries again from
      // sent, so a partial write neither loses nor repeats bytes.
      pollfd entry{master_.Native(), POLLOUT, 0};
      if (::poll(&entry, 1, 1000) <= 0) {
        ADD_FAILURE() << "peer could not write";
        return;
      }
    }
  }
}

std::vector<std::uint8_t> PtyPeer::Receive(int waitMs) {
  std::vector<std::uint8_t> bytes;
  pollfd entry{master_.Native(), POLLIN, 0};
  if (::poll(&entry, 1, waitMs) <= 0) return bytes;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master_.Native(), buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    entry.revents = 0;
    // Once bytes have come, 20 ms of silence ends the collection; waitMs limits only the wait for
    // the first.
    if (::poll(&entry, 1, 20) <= 0) break;
  }
  return bytes;
}

void PtyPeer::HangUp() {
  platform::CloseHandle(keeper_);
  platform::CloseHandle(master_);
}

}  // namespace brindel::test
