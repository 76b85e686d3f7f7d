#include "board_line.h"

#include <cctype>
#include <string_view>
#include <system_error>
#include <utility>

#include "pseudo_terminal.h"
#include "serial_comm.h"

namespace brindel::target {
namespace {

bool SetBoardTimeouts(platform::CommHandle& handle) {
  platform::CommTimeouts timeouts;
  timeouts.ReadTotalTimeoutConstant = kReadWaitMs;
  return platform::SetCommTimeouts(handle, timeouts);
}

// "/dev/pts/N", the only kind of path a board's link leads to.
bool IsPseudoTerminalPath(std::string_view path) {
  constexpr std::string_view kPrefix = "/dev/pts/";
  if (!path.starts_with(kPrefix) || path.size() == kPrefix.size()) return false;
  for (const char c : path.substr(kPrefix.size())) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<BoardLine> OpenPseudoTerminalLine(std::string* error) {
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings(), error);
  if (!pair) return std::nullopt;
  BoardLine board{std::move(pair->master), std::move(pair->slave), std::move(pair->slavePath)};
  if (!SetBoardTimeouts(board.line)) {
    if (error != nullptr) *error = "cannot set the line's time-outs";
    return std::nullopt;
  }
  return board;
}

std::optional<BoardLine> OpenDeviceLine(const std::string& devicePath, std::string* error) {
  platform::OpenFailure failure;
  BoardLine board;
  board.line = platform::OpenDevice(devicePath, &failure);
  if (!board.line) {
    if (error != nullptr) *error = DescribeOpenFailure(failure);
    return std::nullopt;
  }
  platform::LineSettings current;
  platform::GetCommState(board.line, current);
  if (!platform::SetCommState(board.line, TargetLineSettings(current)) || !SetBoardTimeouts(board.line)) {
    if (error != nullptr) *error = devicePath + ": cannot set 57600 baud 8N1";
    return std::nullopt;
  }
  return board;
}

std::optional<SlaveLink> SlaveLink::Create(const std::filesystem::path& link, const std::string& slavePath,
                                           std::string* error) {
  auto refuse = [&](const std::string& why) -> std::optional<SlaveLink> {
    if (error != nullptr) *error = link.string() + ": " + why;
    return std::nullopt;
  };
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(link, ec);
  if (std::filesystem::is_symlink(status)) {
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec || !IsPseudoTerminalPath(target.string())) {
      return refuse("is a symbolic link to " + target.string() + ", not a board's link; not replacing it");
    }
    const bool gone = !std::filesystem::exists(std::filesystem::symlink_status(target, ec)) &&
                      (!ec || ec == std::errc::no_such_file_or_directory);
    if (!gone) {
      return refuse("leads to " + target.string() +
                    ", which is live (another board's line, or a terminal that took its number); not replacing it. "
                    "Remove the link if no board uses it.");
    }
    // A link left by a board that was killed: its terminal is gone.
    std::filesystem::remove(link, ec);
  } else if (std::filesystem::exists(status)) {
    return refuse("exists and is not a symbolic link; not replacing it");
  }
  std::filesystem::create_symlink(slavePath, link, ec);
  if (ec) return refuse("cannot create the link: " + ec.message());
  return SlaveLink(link, slavePath);
}

SlaveLink::SlaveLink(std::filesystem::path link, std::string slavePath)
    : link_(std::move(link)), slavePath_(std::move(slavePath)) {}

SlaveLink::SlaveLink(SlaveLink&& other) noexcept
    : link_(std::exchange(other.link_, {})), slavePath_(std::move(other.slavePath_)) {}

SlaveLink::~SlaveLink() {
  if (link_.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(link_, ec)) &&
      std::filesystem::read_symlink(link_, ec) == slavePath_) {
    std::filesystem::remove(link_, ec);
  }
}

}  // namespace brindel::target
