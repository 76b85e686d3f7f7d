// The programmer on a console: progress as lines, then the result.
#include <ostream>

#include "board_programmer.h"

namespace brindel::programmer {
namespace {

// Writing and checking print at every quarter, not at every page.
std::size_t Quarter(const Progress& progress) {
  return progress.total == 0 ? 0 : progress.done * 4 / progress.total;
}

}  // namespace

int RunProgrammerInText(BoardProgrammer& programmer, std::ostream& out) {
  Stage shownStage = Stage::Done;
  std::uint32_t shownBaud = 0;
  std::size_t shownQuarter = 0;
  bool first = true;
  while (programmer.Step()) {
    const Progress& progress = programmer.CurrentProgress();
    const bool counting = progress.stage == Stage::Writing || progress.stage == Stage::Checking;
    if (first || progress.stage != shownStage || progress.baud != shownBaud ||
        (counting && Quarter(progress) != shownQuarter)) {
      out << progress.text << '\n' << std::flush;
      shownStage = progress.stage;
      shownBaud = progress.baud;
      shownQuarter = Quarter(progress);
      first = false;
    }
  }
  const Outcome& result = programmer.Result();
  out << result.headline << ' ' << result.advice << '\n' << std::flush;
  return result.failure == Failure::None && programmer.CurrentProgress().stage == Stage::Done ? 0 : 1;
}

}  // namespace brindel::programmer
