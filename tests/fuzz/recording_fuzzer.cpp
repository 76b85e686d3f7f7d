// Whatever a recording file holds, --check reads it through to a result: an
// error names a line that exists, and every poll it read back is in time order
// with a byte the file could hold; the checker takes the polls without fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "check_command.h"
#include "fuzz_support.h"
#include "recording_csv.h"

using brindel::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const auto read = brindel::checker::ReadRecording(in);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  if (read.error) {
    Check(read.error->line >= 1 && read.error->line <= lines, "the error names a line past the end");
    Check(!read.error->what.empty(), "an error with no words");
  }
  for (std::size_t i = 1; i < read.polls.size(); ++i)
    Check(read.polls[i - 1].elapsedMs <= read.polls[i].elapsedMs, "polls out of time order");

  for (const auto& profile : brindel::checker::kProfiles) {
    std::istringstream again(text);
    const auto outcome = brindel::checker::CheckRecording(again, "fuzz.csv", profile, 7.5);
    Check(outcome.status >= 0 && outcome.status <= 2, "an exit status outside 0 to 2");
    Check(outcome.status == 2 ? !outcome.error.empty() : outcome.output.ends_with(")\n"), "no summary or error");
  }
  return 0;
}
