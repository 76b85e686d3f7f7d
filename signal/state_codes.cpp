#include "state_codes.h"

namespace brindel {

std::optional<SignalState> DecodeState(signed char code) {
  if (!IsStateCode(code)) return std::nullopt;
  const int offset = code - kFirstStateCode;
  return SignalState{static_cast<Lamp>(offset / 3), static_cast<Pedestrian>(offset % 3)};
}

const char* LampName(Lamp lamp) {
  switch (lamp) {
    case Lamp::Dark: return "no lamp";
    case Lamp::Green: return "green lamp";
    case Lamp::Amber: return "amber lamp";
    case Lamp::Red: return "red lamp";
  }
  return "?";
}

const char* PedestrianName(Pedestrian pedestrian) {
  switch (pedestrian) {
    case Pedestrian::Dark: return "pedestrian signal dark";
    case Pedestrian::DontWalk: return "don't walk";
    case Pedestrian::Walk: return "walk";
  }
  return "?";
}

std::string DescribeState(SignalState state) {
  std::string text = std::string(LampName(state.lamp)) + ", " + PedestrianName(state.pedestrian);
  text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

void UpdateIndicators(IndicatorHost& host, signed char code) {
  if (!IsStateCode(code)) return;
  const auto& row = kStateTable[static_cast<std::size_t>(code - kFirstStateCode)];
  for (std::size_t i = 0; i < row.size(); ++i) host.ShowIndicator(static_cast<Indicator>(i), row[i]);
  host.PhaseShown(*DecodeState(code));
}

}  // namespace brindel
