// Codes in an order that changes lamp and pedestrian choice, and the phase
// each leaves shown: the screen-reader tests of both windows walk them.
#pragma once

#include "state_codes.h"

namespace brindel::test {

struct PhaseCase {
  char code;
  SignalState state;
};

// Starts from the window's first phase (dark, dark); 'Z' is no code and
// leaves the phase before it.
inline constexpr PhaseCase kPhaseCases[] = {
    {'E', {Lamp::Green, Pedestrian::DontWalk}},
    {'I', {Lamp::Amber, Pedestrian::Walk}},
    {'J', {Lamp::Red, Pedestrian::Dark}},
    {'C', {Lamp::Dark, Pedestrian::Walk}},
    {'Z', {Lamp::Dark, Pedestrian::Walk}},
};

}  // namespace brindel::test
