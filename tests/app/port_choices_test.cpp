// The port combo box's entries without a window: the fixed eight, the ports
// present at each drop-down, and a selected port that has gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port_choices.h"

namespace brindel {
namespace {

using platform::PortInfo;

const std::vector<std::string> kFixed = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

std::vector<std::string> Labels(const PortChoices& choices) {
  std::vector<std::string> labels;
  for (const PortChoice& choice : choices.Entries()) labels.push_back(choice.label);
  return labels;
}

std::vector<std::string> FixedThen(std::vector<std::string> rest) {
  std::vector<std::string> all = kFixed;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

TEST(PortChoices, StartsWithTheEightNamesAndTheirMeaning) {
  const PortChoices choices;
  EXPECT_EQ(Labels(choices), kFixed);
  for (int index = 0; index < 8; ++index) EXPECT_EQ(choices.PortNameAt(index), "Com" + std::to_string(index + 1));
  for (int index : {-1, 8, 1000}) EXPECT_EQ(choices.PortNameAt(index), "Com4") << index;
}

// Each row: the list before (ports present at the previous drop-down), the
// selection then, the ports present now; the list and selection after.
TEST(PortChoices, RefreshTable) {
  struct Case {
    const char* what;
    std::vector<PortInfo> before;
    int selected;
    std::vector<PortInfo> now;
    std::vector<std::string> after;
    int selectedAfter;
    std::string portName;  // of the selection after
  };
  const PortInfo usb0{"ttyUSB0", "FTDI FT232R USB UART"};
  const PortInfo acm0{"ttyACM0", "Arduino Uno"};
  const PortInfo com12{"COM12", "USB-SERIAL CH340", 12};
  const Case cases[] = {
      {"nothing present", {}, 3, {}, kFixed, 3, "Com4"},
      {"plugged in after start", {}, 3, {acm0, usb0}, FixedThen({"ttyACM0", "ttyUSB0"}), 3, "Com4"},
      {"no selection stays none", {}, -1, {usb0}, FixedThen({"ttyUSB0"}), -1, "Com4"},
      {"a pulled port goes", {acm0, usb0}, 0, {usb0}, FixedThen({"ttyUSB0"}), 0, "Com1"},
      {"selected stays selected when others come", {usb0}, 8, {acm0, usb0}, FixedThen({"ttyACM0", "ttyUSB0"}), 9,
       "ttyUSB0"},
      {"selected and pulled: kept in its place", {acm0, usb0}, 8, {usb0}, FixedThen({"ttyACM0", "ttyUSB0"}), 8,
       "ttyACM0"},
      {"selected and pulled: kept when nothing is left", {usb0}, 8, {}, FixedThen({"ttyUSB0"}), 8, "ttyUSB0"},
      {"plugged back in", {usb0}, 8, {usb0}, FixedThen({"ttyUSB0"}), 8, "ttyUSB0"},
      {"the eight names are never listed twice", {}, 4, {{"COM5", "x", 5}, {"com3", "", 3}, com12},
       FixedThen({"COM12"}), 4, "Com5"},
      {"ports the eight reach are not listed twice", {}, 4, {{"ttyS0", "", 1}, {"ttyUSB0", "", 6}, {"ttyS12", "", 13}},
       FixedThen({"ttyS12"}), 4, "Com5"},
      {"a Windows port by its own name", {}, 3, {com12}, FixedThen({"COM12"}), 3, "Com4"},
  };
  for (const Case& c : cases) {
    PortChoices choices;
    ASSERT_EQ(choices.Refresh(3, c.before), 3) << c.what;
    const int selected = choices.Refresh(c.selected, c.now);
    EXPECT_EQ(Labels(choices), c.after) << c.what;
    EXPECT_EQ(selected, c.selectedAfter) << c.what;
    EXPECT_EQ(choices.PortNameAt(selected), c.portName) << c.what;
  }
}

TEST(PortChoices, EntriesCarryTheirDescriptionAndTheListShowsIt) {
  PortChoices choices;
  choices.Refresh(3, {{"ttyUSB0", "FTDI FT232R USB UART, usb-FTDI_FT232R_A1-if00-port0"}, {"rfcomm0", ""}});
  ASSERT_EQ(choices.Entries().size(), 10u);
  EXPECT_EQ(ListText(choices.Entries()[3]), "COM4");
  EXPECT_EQ(ListText(choices.Entries()[8]), "ttyUSB0  FTDI FT232R USB UART, usb-FTDI_FT232R_A1-if00-port0");
  EXPECT_EQ(ListText(choices.Entries()[9]), "rfcomm0");
  EXPECT_EQ(choices.PortNameAt(8), "ttyUSB0");
}

// A fixed entry whose port is present says what is behind it, as the listed
// ports do; when the port goes, so does the description.
TEST(PortChoices, FixedEntriesAreDescribedByThePortTheyReach) {
  struct Case {
    const char* what;
    PortInfo port;
    std::size_t entry;
    std::string text;  // the entry's line in the dropped list
  };
  const Case cases[] = {
      {"Windows: an adapter on COM3", {"COM3", "USB-SERIAL CH340", 3}, 2, "COM3  USB-SERIAL CH340"},
      {"Windows: a port without a name", {"COM1", "", 1}, 0, "COM1"},
      {"Linux: a legacy port", {"ttyS0", "", 1}, 0, "COM1  ttyS0"},
      {"Linux: an adapter mapped to Com4",
       {"ttyUSB0", "FTDI FT232R USB UART, usb-FTDI_FT232R_A1-if00-port0", 4},
       3,
       "COM4  ttyUSB0, FTDI FT232R USB UART, usb-FTDI_FT232R_A1-if00-port0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortChoices choices;
    EXPECT_EQ(choices.Refresh(c.entry, {c.port}), static_cast<int>(c.entry));
    ASSERT_EQ(Labels(choices), kFixed);
    EXPECT_EQ(ListText(choices.Entries()[c.entry]), c.text);
    EXPECT_EQ(choices.PortNameAt(static_cast<int>(c.entry)), "Com" + std::to_string(c.entry + 1));
    choices.Refresh(c.entry, {});
    EXPECT_EQ(ListText(choices.Entries()[c.entry]), kFixed[c.entry]) << "the port has gone";
  }
}

}  // namespace
}  // namespace brindel
