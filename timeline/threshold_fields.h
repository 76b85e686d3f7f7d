// The thresholds the timeline window lets the user change, in the order both
// windows show them; each edits one member of checker::Thresholds, in seconds.
#pragma once

#include "profiles.h"

namespace brindel::timeline {

struct ThresholdField {
  const char* label;
  checker::Millis checker::Thresholds::*member;
};
inline constexpr ThresholdField kThresholdFields[] = {
    {"Conflict held (C1)", &checker::Thresholds::conflictMs},
    {"No lamp lit (D1)", &checker::Thresholds::darkMs},
    {"Amber at least (T1)", &checker::Thresholds::amberMs},
    {"Red before walk (T2)", &checker::Thresholds::redBeforeWalkMs},
    {"Red after walk (T3)", &checker::Thresholds::redAfterWalkMs},
    {"Walk at least (T4)", &checker::Thresholds::walkMs},
    {"Green at least (T5)", &checker::Thresholds::greenMs},
};

}  // namespace brindel::timeline
