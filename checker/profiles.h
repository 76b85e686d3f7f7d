// The figures the rules compare with, and the named sets of them (profiles).
// A duration minimum of 0 leaves its rule out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brindel::checker {

using Millis = std::int64_t;

struct Thresholds {
  // Watched on the board's own clock, whatever the time scale: they are
  // about what the lamps show, not about the cycle being modelled.
  Millis conflictMs = 300;        // C1: three polls
  Millis darkMs = 1000;           // D1
  Millis startAllowanceMs = 10000;// D2: from RUN to the first lit lamp
  Millis silenceMs = 5000;        // L2: Brindel's 50 ticks
  Millis fasterThanMs = 80;       // L3: two codes closer than this
  // Minimum durations of the cycle being modelled, compared with measured
  // durations times the time scale; 0: not checked.
  Millis amberMs = 0;             // T1
  Millis redBeforeWalkMs = 0;     // T2
  Millis redAfterWalkMs = 0;      // T3
  Millis walkMs = 0;              // T4
  Millis greenMs = 0;             // T5
};

struct Profile {
  std::string_view name;   // on the command line: "order", "us", "uk", "de"
  std::string_view title;  // in the window
  Thresholds thresholds;
};

// The figures and where each comes from: checker/README.md.
inline constexpr std::array kProfiles = {
    Profile{"order", "Order and conflicts", Thresholds{}},
    Profile{"us", "US (MUTCD)",
            Thresholds{.amberMs = 3000, .redBeforeWalkMs = 1000, .redAfterWalkMs = 3000, .walkMs = 7000,
                       .greenMs = 5000}},
    Profile{"uk", "UK (TSRGD, pedestrian crossings)",
            Thresholds{.amberMs = 3000, .redBeforeWalkMs = 1000, .redAfterWalkMs = 3000, .walkMs = 4000,
                       .greenMs = 7000}},
    Profile{"de", "Germany (RiLSA)",
            Thresholds{.amberMs = 3000, .redBeforeWalkMs = 1000, .redAfterWalkMs = 3000, .walkMs = 5000,
                       .greenMs = 5000}},
};

inline constexpr std::string_view kDefaultProfile = "order";

std::optional<Profile> ProfileByName(std::string_view name);

}  // namespace brindel::checker
