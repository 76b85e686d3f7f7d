// One thing the checker found, with the sentence a student reads.
#pragma once

#include <string>

#include "profiles.h"
#include "rules.h"

namespace brindel::checker {

struct Finding {
  RuleId rule;
  Severity severity;
  Millis timeMs;      // from RUN: where it begins
  Millis durationMs;  // how long it lasted (0 for a moment, such as a wrong step)
  std::string sentence;  // "12.4 s: vehicles green while pedestrians see walk, for 0.6 s (rule C1)"
};

// "12.4 s": a time or a duration at the checker's 100 ms resolution.
std::string Seconds(Millis ms);

}  // namespace brindel::checker
