// The target's state codes 'A' to 'L': which lamp and which pedestrian symbol
// each one lights.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "indicators.h"

namespace brindel {

enum class Lamp { Dark, Green, Amber, Red };
enum class Pedestrian { Dark, DontWalk, Walk };

struct SignalState {
  Lamp lamp;
  Pedestrian pedestrian;
};

inline constexpr char kFirstStateCode = 'A';
inline constexpr char kLastStateCode = 'L';

// The indicator table: row per code 'A'..'L', column per indicator in
// Indicator order (green, amber, red, dark lamps, walk, don't walk, dark pedestrian).
inline constexpr std::array<std::array<bool, kIndicatorCount>, 12> kStateTable = {{
    {0, 0, 0, 1, 0, 0, 1},  // A
    {0, 0, 0, 1, 0, 1, 0},  // B
    {0, 0, 0, 1, 1, 0, 0},  // C
    {1, 0, 0, 0, 0, 0, 1},  // D
    {1, 0, 0, 0, 0, 1, 0},  // E
    {1, 0, 0, 0, 1, 0, 0},  // F
    {0, 1, 0, 0, 0, 0, 1},  // G
    {0, 1, 0, 0, 0, 1, 0},  // H
    {0, 1, 0, 0, 1, 0, 0},  // I
    {0, 0, 1, 0, 0, 0, 1},  // J
    {0, 0, 1, 0, 0, 1, 0},  // K
    {0, 0, 1, 0, 1, 0, 0},  // L
}};

constexpr bool IsStateCode(signed char code) { return code >= kFirstStateCode && code <= kLastStateCode; }

// Lamp and pedestrian choice of a code; empty for an invalid one.
std::optional<SignalState> DecodeState(signed char code);

// Words for the state, such as "Red lamp, walk" (screen readers, logs).
std::string DescribeState(SignalState state);
const char* LampName(Lamp lamp);
const char* PedestrianName(Pedestrian pedestrian);

// Shows or hides all seven indicators for a valid code, in table order, then
// tells the host the phase; an invalid code changes nothing.
void UpdateIndicators(IndicatorHost& host, signed char code);

}  // namespace brindel
