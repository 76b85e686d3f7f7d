#include "phase_log.h"

#include <cstdio>
#include <ctime>

#include "state_codes.h"

namespace brindel::simboard {

std::string FormatPhaseLine(std::chrono::system_clock::time_point when, char code, std::optional<int> speed) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  char clock[16] = "??:??:??";
  // Only the serve loop's thread logs, so localtime's shared buffer is safe here.
  if (const std::tm* local = std::localtime(&seconds)) std::strftime(clock, sizeof clock, "%H:%M:%S", local);
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%s.%03d", clock, static_cast<int>(millis < 0 ? millis + 1000 : millis));

  const auto state = DecodeState(static_cast<signed char>(code));
  std::string line = std::string(stamp) + ' ' + code + ' ' + (state ? DescribeState(*state) : "invalid code");
  line += speed ? " (speed " + std::to_string(*speed) + ")" : " (no speed yet)";
  return line;
}

}  // namespace brindel::simboard
