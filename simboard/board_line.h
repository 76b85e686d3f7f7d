// The board's end of the line: a new pseudo-terminal or a real serial device,
// both at the target's line settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "comm_device.h"

namespace brindel::simboard {

struct BoardLine {
  platform::CommHandle line;    // what the board reads and writes
  platform::CommHandle keeper;  // pseudo-terminal only: the slave, held open
  std::string slavePath;        // pseudo-terminal only: what the program opens
};

// A read returns at the first byte or after this long, which sets the loop's
// tick: short, so a held answer leaves within a few ms of its time, inside the
// program's 20 ms read wait. Writes never wait: an answer the line cannot
// take at once is dropped.
inline constexpr int kReadWaitMs = 2;

std::optional<BoardLine> OpenPseudoTerminalLine(std::string* error);
// The device is refused as the program refuses it (someone's terminal, the
// console...); its settings go back as they were when the line closes.
std::optional<BoardLine> OpenDeviceLine(const std::string& devicePath, std::string* error);

// A symbolic link to the slave, removed when this goes away if it still
// leads to this board's slave.
class SlaveLink {
 public:
  // Only a stale board link is replaced: a symbolic link to a pseudo-terminal
  // path ("/dev/pts/N") that no longer exists. Anything else at the path (a
  // file, a directory, any other link, a link to a live terminal such as
  // another board's) is left alone and the creation fails with a reason.
  static std::optional<SlaveLink> Create(const std::filesystem::path& link, const std::string& slavePath,
                                         std::string* error);
  SlaveLink(SlaveLink&& other) noexcept;
  SlaveLink& operator=(SlaveLink&&) = delete;
  SlaveLink(const SlaveLink&) = delete;
  SlaveLink& operator=(const SlaveLink&) = delete;
  ~SlaveLink();

 private:
  SlaveLink(std::filesystem::path link, std::string slavePath);
  std::filesystem::path link_;  // empty once moved from
  std::string slavePath_;
};

}  // namespace brindel::simboard
