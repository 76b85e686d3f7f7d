// The checker's rules as data: each one's id, how bad a breach is, and what
// it watches. The figures each rule compares with are in a Thresholds.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brindel::checker {

enum class Severity { Fault, Warning };

enum class RuleId {
  Conflict,         // C1
  DarkWhileCycling, // D1
  DarkAtStart,      // D2
  GreenToRed,       // O1
  AmberToGreen,     // O2
  ShortAmber,       // T1
  RedBeforeWalk,    // T2
  RedAfterWalk,     // T3
  ShortWalk,        // T4
  ShortGreen,       // T5
  NoStateCode,      // L1
  Silence,          // L2
  FasterThanATick,  // L3
  SpeedIgnored,     // L4
};

struct Rule {
  RuleId id;
  std::string_view code;  // what the student reads: "C1"
  Severity severity;
  std::string_view title;
};

inline constexpr std::array kRules = {
    Rule{RuleId::Conflict, "C1", Severity::Fault, "conflicting indications (vehicles green or amber, pedestrians walk)"},
    Rule{RuleId::DarkWhileCycling, "D1", Severity::Fault, "no vehicle lamp lit while the cycle runs"},
    Rule{RuleId::DarkAtStart, "D2", Severity::Fault, "no vehicle lamp lit beyond the start-up allowance"},
    Rule{RuleId::GreenToRed, "O1", Severity::Fault, "green straight to red, without amber"},
    Rule{RuleId::AmberToGreen, "O2", Severity::Fault, "amber followed by green"},
    Rule{RuleId::ShortAmber, "T1", Severity::Fault, "amber (yellow change) interval too short"},
    Rule{RuleId::RedBeforeWalk, "T2", Severity::Fault, "red clearance before the walk too short"},
    Rule{RuleId::RedAfterWalk, "T3", Severity::Fault, "red clearance after the walk too short"},
    Rule{RuleId::ShortWalk, "T4", Severity::Warning, "walk too short"},
    Rule{RuleId::ShortGreen, "T5", Severity::Warning, "green too short"},
    Rule{RuleId::NoStateCode, "L1", Severity::Warning, "bytes that are no state code"},
    Rule{RuleId::Silence, "L2", Severity::Fault, "the board fell silent"},
    Rule{RuleId::FasterThanATick, "L3", Severity::Warning, "codes faster than one a tick"},
    Rule{RuleId::SpeedIgnored, "L4", Severity::Warning, "phases do not get longer as the speed value grows"},
};

constexpr const Rule& RuleOf(RuleId id) {
  for (const Rule& rule : kRules)
    if (rule.id == id) return rule;
  return kRules.front();  // unreachable: every id has its row
}

// By its code ("C1"), any case.
std::optional<RuleId> RuleByCode(std::string_view code);

}  // namespace brindel::checker
