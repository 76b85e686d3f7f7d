#include <gtest/gtest.h>

#include <array>

#include "fake_polling_host.h"
#include "state_codes.h"

namespace brindel {
namespace {

using test::FakePollingHost;

// What a code must show, worked out from its lamp and pedestrian choice rather
// than read off the indicator table.
std::map<int, bool> Expected(int code) {
  const int lamp = (code - 'A') / 3;
  const int pedestrian = (code - 'A') % 3;
  return {{IDC_PIC_GREEN, lamp == 1},      {IDC_PIC_AMBER, lamp == 2},          {IDC_PIC_RED, lamp == 3},
          {IDC_PIC_LAMPS_DARK, lamp == 0}, {IDC_PIC_WALK, pedestrian == 2},     {IDC_PIC_DONT_WALK, pedestrian == 1},
          {IDC_PIC_PED_DARK, pedestrian == 0}};
}

TEST(StateCodes, EveryByteValueThroughUpdateIndicators) {
  const std::vector<int> tableOrder = {1017, 1013, 1014, 1012, 1011, 132, 1016};
  for (int value = 0; value <= 0xFF; ++value) {
    SCOPED_TRACE(value);
    FakePollingHost host;
    UpdateIndicators(host, 'L');  // a known display to change from
    const auto before = host.shown;
    host.order.clear();

    UpdateIndicators(host, static_cast<signed char>(static_cast<std::uint8_t>(value)));

    if (value >= 'A' && value <= 'L') {
      EXPECT_EQ(host.order, tableOrder);
      EXPECT_EQ(host.shown, Expected(value));
      const int lamps = host.shown[1017] + host.shown[1013] + host.shown[1014] + host.shown[1012];
      const int pedestrian = host.shown[1011] + host.shown[132] + host.shown[1016];
      EXPECT_EQ(lamps, 1);
      EXPECT_EQ(pedestrian, 1);
    } else {
      EXPECT_TRUE(host.order.empty());
      EXPECT_EQ(host.shown, before);
    }
  }
}

TEST(StateCodes, NamedCasesAndRepeats) {
  FakePollingHost host;
  UpdateIndicators(host, 'A');
  EXPECT_EQ(host.shown, (std::map<int, bool>{{1017, false}, {1013, false}, {1014, false}, {1012, true},
                                             {1011, false}, {132, false}, {1016, true}}));
  UpdateIndicators(host, 'L');
  const auto afterL = host.shown;
  EXPECT_TRUE(afterL.at(1014));
  EXPECT_TRUE(afterL.at(1011));
  UpdateIndicators(host, 'L');
  EXPECT_EQ(host.shown, afterL);
}

TEST(StateCodes, DecodeAndWords) {
  // Codes run through the lamps, and for each lamp through the pedestrian symbols.
  constexpr Lamp kLamps[] = {Lamp::Dark, Lamp::Green, Lamp::Amber, Lamp::Red};
  constexpr Pedestrian kSymbols[] = {Pedestrian::Dark, Pedestrian::DontWalk, Pedestrian::Walk};
  char code = 'A';
  for (Lamp lamp : kLamps) {
    for (Pedestrian symbol : kSymbols) {
      const auto state = DecodeState(code);
      ASSERT_TRUE(state.has_value()) << code;
      EXPECT_EQ(state->lamp, lamp) << code;
      EXPECT_EQ(state->pedestrian, symbol) << code;
      ++code;
    }
  }
  EXPECT_FALSE(DecodeState('a').has_value());
  EXPECT_FALSE(DecodeState(static_cast<signed char>(0xC1)).has_value());  // 'A' with the top bit set
  EXPECT_EQ(DescribeState(*DecodeState('L')), "Red lamp, walk");
  EXPECT_EQ(DescribeState(*DecodeState('A')), "No lamp, pedestrian signal dark");
  EXPECT_EQ(DescribeState(*DecodeState('E')), "Green lamp, don't walk");
}

}  // namespace
}  // namespace brindel
