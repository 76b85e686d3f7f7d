#include "port_combo.h"

#include <algorithm>
#include <string>

#include "wide_text.h"

namespace brindel::win32 {
namespace {

constexpr int kTextMargin = 8;  // pixels around a line's text in the list

std::wstring ItemText(HWND combo, int index) {
  const auto length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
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
  for (const PortChoice& entry : entries) lines.push_back(Widen(ListText(entry)));

  // Items from the first one that differs are replaced. Inserted at the end,
  // not added: the box sorts what is added, and the ports follow the eight.
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int same = 0;
  while (same < count && same < static_cast<int>(lines.size()) && ItemText(combo, same) == lines[same]) ++same;
  for (int index = count - 1; index >= same; --index) ::SendMessageW(combo, CB_DELETESTRING, index, 0);
  for (std::size_t index = static_cast<std::size_t>(same); index < lines.size(); ++index) {
    ::SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(lines[index].c_str()));
  }
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);

  const int width =
      WidestText(combo, lines) + 2 * kTextMargin + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE);
  ::SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

}  // namespace brindel::win32
