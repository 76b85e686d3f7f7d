#include "port_combo.h"

#include <algorithm>
#include <string>

#include "dpi_scaling.h"
#include "gdi_handles.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

constexpr int kTextMargin = 8;  // pixels around a line's text in the list
// Pixels at 100 % between an item's text and its edges, as the system's own box leaves.
constexpr int kItemPadding = 2;

std::wstring ItemText(HWND combo, int index) {
  const auto length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// How many characters of an item's text the closed box shows: its label's.
// An item with none set (the template's own) is shown whole.
std::size_t ShownInBox(HWND combo, int index, std::size_t length) {
  const auto label = ::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (label == CB_ERR || label <= 0) return length;
  return std::min(length, static_cast<std::size_t>(label));
}

int WidestText(HWND combo, const std::vector<std::wstring>& lines) {
  HDC dc = ::GetDC(combo);
  const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const std::wstring& line : lines) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(combo, dc);
  return widest;
}

}  // namespace

void ShowPortChoices(HWND combo, const std::vector<PortChoice>& entries, int selected) {
  std::vector<std::wstring> lines;
  for (const PortChoice& entry : entries) lines.push_back(platform::Widen(ListText(entry)));

  // Items from the first one that differs are replaced. Inserted at the end,
  // not added: the box sorts what is added, and the ports follow the eight.
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int same = 0;
  while (same < count && same < static_cast<int>(lines.size()) && ItemText(combo, same) == lines[same]) ++same;
  for (int index = count - 1; index >= same; --index) ::SendMessageW(combo, CB_DELETESTRING, index, 0);
  for (std::size_t index = static_cast<std::size_t>(same); index < lines.size(); ++index) {
    ::SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(lines[index].c_str()));
  }
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const auto label = static_cast<LPARAM>(platform::Widen(entries[index].label).size());
    ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), label);
  }
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);

  const int width =
      WidestText(combo, lines) + 2 * kTextMargin + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE);
  ::SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

void SizePortItems(HWND combo, int dpi) {
  HDC dc = ::GetDC(combo);
  TEXTMETRICW metrics{};
  {
    const SelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
    ::GetTextMetricsW(dc, &metrics);
  }
  ::ReleaseDC(combo, dc);
  // A line of the list is the font's line, as in the system's own list; the
  // closed box leaves room above and below it for the focus rectangle.
  const int line = static_cast<int>(metrics.tmHeight);
  ::SendMessageW(combo, CB_SETITEMHEIGHT, 0, line);
  ::SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), line + 2 * ScaleForDpi(kItemPadding, dpi));
}

void DrawPortItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0;
  const bool inBox = (item.itemState & ODS_COMBOBOXEDIT) != 0;

  const int background = selected && !disabled ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(background));
  if (item.itemID != static_cast<UINT>(-1)) {
    const int index = static_cast<int>(item.itemID);
    std::wstring text = ItemText(item.hwndItem, index);
    if (inBox) text.resize(ShownInBox(item.hwndItem, index, text.size()));
    const int textColour = disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    const COLORREF previousColour = ::SetTextColor(dc, ::GetSysColor(textColour));
    const int previousMode = ::SetBkMode(dc, TRANSPARENT);
    const SelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    RECT place = item.rcItem;
    place.left += ScaleForDpi(kItemPadding, WindowDpi(item.hwndItem));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SetBkMode(dc, previousMode);
    ::SetTextColor(dc, previousColour);
  }
  if (focused) ::DrawFocusRect(dc, &item.rcItem);
}

}  // namespace brindel::win32
