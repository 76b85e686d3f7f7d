// One line of the board's log for each phase change.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace brindel::simboard {

// Such as "14:03:21.250 E Green lamp, don't walk (speed 50)": local time of
// day, code, the state in words, and the speed pacing the phase.
std::string FormatPhaseLine(std::chrono::system_clock::time_point when, char code, std::optional<int> speed);

}  // namespace brindel::simboard
