// brindel --check FILE: a recording read back and checked, as text. No
// window and no display; the program prints what this returns.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "profiles.h"

namespace brindel::checker {

inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFaults = 1;
inline constexpr int kCheckUnreadable = 2;

struct CheckOutcome {
  std::string output;  // one line per finding in time order, then the summary
  std::string error;   // "brindel: FILE: line 5: ..." when the file cannot be read
  int status = kCheckPassed;
};

CheckOutcome CheckRecording(std::istream& in, std::string_view name, const Profile& profile, double timeScale);
CheckOutcome CheckRecordingFile(const std::string& path, const Profile& profile, double timeScale);

}  // namespace brindel::checker
