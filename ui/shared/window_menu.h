// The main window's context menu, its keys and the texts they show, the same
// for both windows: each toolkit only draws what is listed here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindel {

// Also the menu's command IDs on Windows: clear of the template's control IDs.
enum class MenuCommand : int {
  Run = 0x9C41,
  Stop,
  ProgramBoard,
  About,
  Timeline,
  ProgramBoardWithFile,
  TrySimulatedBoard,
  SaveSession
};

struct MenuEntry {
  MenuCommand command;
  std::string text;  // a tab parts the name from its key, as menus show keys
  bool separatorBefore = false;
};

// The port as the user knows it: "Com4" (the list's name for COM4) reads
// "COM4"; any other name (ttyUSB0, COM12, a path) as it stands.
std::string PortLabel(std::string_view portName);

// portName: the port RUN would open now (the settings file's SerPort when it
// has one, else the window's choice), and the entries of the windows the
// program has beside the main one.
struct MenuExtras {
  bool timeline = false;   // the timeline window, and saving the session it shows
  bool simulator = false;  // a firmware run on the simulated chip
};
std::vector<MenuEntry> WindowMenuEntries(std::string_view portName, MenuExtras extras = {});

// What a key pressed anywhere in the main window does.
enum class WindowKey { None, Run, Stop, OpenMenu, Timeline };
// The keys the windows tell apart; every other key is Other.
enum class Key { F5, F7, F10, Menu, Other };
struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};
WindowKey KeyAction(Key key, KeyModifiers modifiers);

// What screen readers say the RUN and STOP buttons do, keys included.
inline constexpr std::string_view kRunHelp = "Starts polling (F5)";
inline constexpr std::string_view kStopHelp = "Stops polling (Shift+F5)";
// The timeline window's caption; F7 opens it.
inline constexpr std::string_view kTimelineCaption = "Timeline and checks";
// The menu's and the timeline window's save: the session since RUN as CSV.
inline constexpr std::string_view kSaveSessionCaption = "Save the session as CSV";
inline constexpr std::string_view kSessionFileName = "brindel-session.csv";

inline constexpr std::string_view kAboutCaption = "About Brindel";
// firmwareFolder: where the board's firmware and its README lie on this machine.
std::string AboutText(std::string_view firmwareFolder);
// The folder a Linux install puts the documentation in.
inline constexpr std::string_view kLinuxDocFolder = "/usr/share/doc/brindel/";

// The file chooser of "Program the board on ... with a file".
inline constexpr std::string_view kFirmwareFileCaption = "Program the board with a file";
// ... and of "Try a firmware on the simulated board".
inline constexpr std::string_view kSimulateFileCaption = "Try a firmware on the simulated board";

// Asked before programming while polling runs: OK stops it first.
inline constexpr std::string_view kStopFirstCaption = "Program the board";
std::string StopFirstText(std::string_view portName);

}  // namespace brindel
