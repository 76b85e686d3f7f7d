// The board's end of the line: a new pseudo-terminal or a real serial device,
// both at the target's line settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "comm_device.h"

namespace brindel::target {

struct BoardLine {
  platform::CommHandle line;    // what the board reads and writes
  platform::CommHandle keeper;  // pseudo-terminal only: the slave, held open
  std::string slavePath;        // pseudo-terminal only: what the program opens
};

// A read returns at the first byte or after this long, which sets the loop's tick.
inline constexpr int kReadWaitMs = 10;
// A write that finds the line full gives up after this long (the answer is dropped).
inline constexpr int kWriteWaitMs = 200;

std::optional<BoardLine> OpenPseudoTerminalLine(std::string* error);
std::optional<BoardLine> OpenDeviceLine(const std::string& devicePath, std::string* error);

// A symbolic link to the slave, removed when this goes away unless someone
// has since put something else in its place.
class SlaveLink {
 public:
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

}  // namespace brindel::target
