// A pseudo-terminal pair standing in for the board: the test talks on the
// master, the code under test opens the slave path. The fixture keeps a slave
// descriptor of its own so the master never sees a hang-up between opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comm_device.h"

namespace brindel::test {

class PtyPeer {
 public:
  PtyPeer();  // fails the current test (ADD_FAILURE) when no pair can be made
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  [[nodiscard]] bool Ok() const { return master_.IsOpen(); }
  [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }
  // The slave path relative to /dev ("pts/3"): fits a 9-character port name.
  [[nodiscard]] std::string DevName() const;
  [[nodiscard]] int MasterFd() const { return master_.Native(); }
  [[nodiscard]] int KeeperFd() const { return keeper_.Native(); }

  // Bytes from the board to the program.
  void Send(const std::vector<std::uint8_t>& bytes);
  void Send(char code) { Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(code)}); }
  // Everything the program has written so far, waiting up to waitMs for the
  // first byte and then taking what is there.
  std::vector<std::uint8_t> Receive(int waitMs = 200);
  // Hang up the line as a pulled adapter would: close the master and the keeper.
  void HangUp();

 private:
  platform::CommHandle master_;
  platform::CommHandle keeper_;
  std::string slavePath_;
};

}  // namespace brindel::test
