#include "board_line.h"

#include <system_error>
#include <utility>

#include "pseudo_terminal.h"
#include "serial_comm.h"

namespace brindel::target {
namespace {

bool SetBoardTimeouts(platform::CommHandle& handle) {
  platform::CommTimeouts timeouts;
  timeouts.ReadTotalTimeoutConstant = kReadWaitMs;
  timeouts.WriteTotalTimeoutConstant = kWriteWaitMs;
  return platform::SetCommTimeouts(handle, timeouts);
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
  board.line = platform::CreateFile(devicePath, &failure);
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
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(link, ec);
  if (std::filesystem::is_symlink(status)) {
    // A link left by a board that was killed: replace it.
    std::filesystem::remove(link, ec);
  } else if (std::filesystem::exists(status)) {
    if (error != nullptr) *error = link.string() + " exists and is not a symbolic link; not replacing it";
    return std::nullopt;
  }
  std::filesystem::create_symlink(slavePath, link, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot create link " + link.string() + ": " + ec.message();
    return std::nullopt;
  }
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
