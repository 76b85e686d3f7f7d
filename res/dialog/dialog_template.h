// Dialog templates kept as data: the dialog's frame and each control's kind,
// ID, text or picture, place and size in dialog units, in template order
// (which is also the tab order and, reversed, the stacking order).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "resource_ids.h"

namespace brindel {

enum class ControlKind {
  PushLikeRadio,  // automatic radio button drawn as a push button
  DefPushButton,  // the default push button (Enter)
  Picture,        // a bitmap; the control takes the bitmap's size
  Text,           // left-aligned static text, wrapping at word breaks
  Trackbar,       // horizontal slider, rectangular thumb, no tick marks
  GroupBox,
  DropDownList,   // combo box without an edit field
};

// Style notes that change behaviour.
enum ControlStyle : unsigned {
  kNoStyle = 0,
  kTabStop = 1u << 0,
  kGroup = 1u << 1,   // starts a group (radio buttons group up to the next one)
  kSorted = 1u << 2,  // list items kept in alphabetical order
};

struct ControlTemplate {
  ControlKind kind;
  int id;
  std::string_view text;  // caption or initial text; empty for pictures
  int bitmapId;           // pictures only, else 0
  int x, y, cx, cy;       // dialog units; a drop-down list's cy includes its list
  unsigned style;
  std::string_view accessibleName = {};  // when the text does not name the control
};

struct ListInitData {
  int controlId;
  std::span<const std::string_view> items;
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  int cx, cy;  // client size in dialog units
  std::string_view fontFace;
  int fontPointSize;
  std::span<const ControlTemplate> controls;
  std::span<const ListInitData> listData;
};

// The port list's fixed entries: what the box shows, and the name choosing
// it gives the port ("COM4" stands for "Com4").
struct FixedPort {
  std::string_view label;
  std::string_view portName;
};
inline constexpr std::array<FixedPort, 8> kFixedPorts = {{
    {"COM1", "Com1"}, {"COM2", "Com2"}, {"COM3", "Com3"}, {"COM4", "Com4"},
    {"COM5", "Com5"}, {"COM6", "Com6"}, {"COM7", "Com7"}, {"COM8", "Com8"},
}};
inline constexpr int kDefaultPortIndex = 3;  // "COM4", also for no selection
inline constexpr std::string_view kDefaultPortName = kFixedPorts[kDefaultPortIndex].portName;

// The labels alone, as the template's list data.
inline constexpr std::array<std::string_view, kFixedPorts.size()> kPortComboItems = [] {
  std::array<std::string_view, kFixedPorts.size()> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = kFixedPorts[i].label;
  return labels;
}();

// Template 102, the main window.
inline constexpr std::array<ControlTemplate, 19> kBrindelDialogControls = {{
    {ControlKind::PushLikeRadio, IDC_RUN, "RUN", 0, 281, 112, 40, 13, kGroup},
    {ControlKind::PushLikeRadio, IDC_STOP, "STOP", 0, 281, 128, 40, 13, kNoStyle},
    {ControlKind::DefPushButton, IDOK, "Close", 0, 306, 8, 36, 12, kTabStop},
    {ControlKind::Picture, IDC_PIC_WALK, "", IDB_WALK, 253, 200, 83, 76, kNoStyle},
    {ControlKind::Picture, IDC_PIC_DONT_WALK, "", IDB_DONT_WALK, 254, 200, 83, 77, kNoStyle},
    {ControlKind::Picture, IDC_PIC_AMBER, "", IDB_AMBER, 91, 111, 72, 66, kNoStyle},
    {ControlKind::Picture, IDC_PIC_RED, "", IDB_RED, 91, 37, 72, 66, kNoStyle},
    {ControlKind::Picture, IDC_PIC_PED_DARK, "", IDB_PED_DARK, 254, 200, 83, 76, kNoStyle},
    {ControlKind::Picture, IDC_PIC_GREEN, "", IDB_GREEN, 90, 186, 72, 66, kNoStyle},
    {ControlKind::Picture, IDC_PIC_LAMPS_DARK, "", IDB_LAMPS_DARK, 259, 205, 72, 66, kNoStyle},
    {ControlKind::Text, IDC_STATUS, "...", 0, 261, 25, 83, 27, kGroup, "Status"},
    {ControlKind::Trackbar, IDC_SPEED, "", 0, 273, 163, 56, 15, kTabStop, "Speed"},
    {ControlKind::GroupBox, IDC_STATIC, "Speed", 0, 268, 152, 70, 37, kNoStyle},
    {ControlKind::DropDownList, IDC_PORT, "", 0, 279, 71, 48, 30, kSorted | kTabStop, "Comm port"},
    {ControlKind::GroupBox, IDC_STATIC, "", 0, 268, 100, 70, 46, kNoStyle, "Run or stop"},
    {ControlKind::GroupBox, IDC_STATIC, "Select Comm Port", 0, 268, 57, 70, 39, kNoStyle},
    {ControlKind::Picture, IDC_STATIC, "", IDB_BANNER, 0, 267, 253, 38, kNoStyle, "Brindel"},
    {ControlKind::Text, IDC_STATIC, "Fast", 0, 273, 179, 15, 8, kNoStyle},
    {ControlKind::Text, IDC_STATIC, "Slow", 0, 313, 179, 16, 8, kNoStyle},
}};

inline constexpr std::array<ListInitData, 1> kBrindelDialogListData = {{
    {IDC_PORT, kPortComboItems},
}};

inline constexpr DialogTemplate kBrindelDialog = {
    IDD_BRINDEL_DIALOG, "Brindel", 349, 305, "MS Shell Dlg", 8, kBrindelDialogControls,
    kBrindelDialogListData,
};

}  // namespace brindel
