#include "window_menu.h"

#include "brindel_version.h"
#include "port_path.h"

namespace brindel {

std::string PortLabel(std::string_view portName) {
  const std::string name(portName);
  const int number = platform::ComPortNumber(name);
  if (number >= 1) return "COM" + std::to_string(number);
  return name;
}

std::vector<MenuEntry> WindowMenuEntries(std::string_view portName, MenuExtras extras) {
  std::vector<MenuEntry> entries{
      {MenuCommand::Run, "Run\tF5"},
      {MenuCommand::Stop, "Stop\tShift+F5"},
  };
  if (extras.timeline) {
    entries.push_back({MenuCommand::Timeline, std::string(kTimelineCaption) + "\u2026\tF7", true});
    entries.push_back({MenuCommand::SaveSession, "Save the session\u2026"});
  }
  entries.push_back({MenuCommand::ProgramBoard, "Program the board on " + PortLabel(portName) + "\u2026", true});
  entries.push_back({MenuCommand::ProgramBoardWithFile, "Program the board on " + PortLabel(portName) + " with a file\u2026"});
  if (extras.simulator) entries.push_back({MenuCommand::TrySimulatedBoard, "Try a firmware on the simulated board\u2026"});
  entries.push_back({MenuCommand::About, "About Brindel\u2026", true});
  return entries;
}

WindowKey KeyAction(Key key, KeyModifiers modifiers) {
  if (modifiers.control || modifiers.alt) return WindowKey::None;
  switch (key) {
    case Key::F5:
      return modifiers.shift ? WindowKey::Stop : WindowKey::Run;
    case Key::F7:
      return modifiers.shift ? WindowKey::None : WindowKey::Timeline;
    case Key::F10:
      return modifiers.shift ? WindowKey::OpenMenu : WindowKey::None;
    case Key::Menu:
      return WindowKey::OpenMenu;
    case Key::Other:
      break;
  }
  return WindowKey::None;
}

std::string AboutText(std::string_view firmwareFolder) {
  return "Brindel " BRINDEL_VERSION
         "\n\n"
         "The PC side of a road-signal demonstration board.\n\n"
         "Licence: GPL-3.0-or-later. Brindel is free software: you may share and change it "
         "under the terms of the GNU General Public License, version 3 or any later version. "
         "It comes with no warranty.\n\n"
         "The board's firmware, with a README on wiring the board and writing the firmware to it, is in " +
         std::string(firmwareFolder);
}

std::string StopFirstText(std::string_view portName) {
  return "Brindel is polling the board. Programming needs the port " + PortLabel(portName) +
         " to itself.\n\nOK stops polling and programs the board; Cancel leaves it polling.";
}

}  // namespace brindel
