// The port box's items as the dialog draws them: the closed box shows the
// port's name alone, the dropped list the whole line, each in the system's
// colours for its state, with the focus rectangle where the box has the focus.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dib32.h"
#include "gdi_handles.h"
#include "port_choices.h"
#include "port_combo.h"
#include "resource_ids.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 20;

struct Drawn {
  std::vector<std::uint32_t> pixels;
  [[nodiscard]] COLORREF At(int x, int y) const {
    const std::uint32_t rgb = pixels[static_cast<std::size_t>(y) * kWidth + x];
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
};

int Distance(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

class PortComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_parent = ::CreateWindowExW(0, L"Static", L"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    m_combo = ::CreateWindowExW(0, L"ComboBox", L"",
                                WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 0, 0,
                                kWidth, 200, m_parent, reinterpret_cast<HMENU>(IDC_PORT), nullptr, nullptr);
    ASSERT_NE(m_combo, nullptr);
    ::SendMessageW(m_combo, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    for (const wchar_t* fixed : {L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7", L"COM8"}) {
      ::SendMessageW(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fixed));
    }
  }
  void TearDown() override { ::DestroyWindow(m_parent); }

  // The list as the window shows it after a drop-down with COM13 present.
  void ShowDescribedPort() {
    PortChoices choices;
    const int selected = choices.Refresh(3, {{"COM13", "USB-SERIAL CH340", 13}});
    ShowPortChoices(m_combo, choices.Entries(), selected);
  }

  [[nodiscard]] Drawn Draw(int index, UINT state) const {
    const BITMAPINFO info = test::TopDownRgb32(kWidth, kHeight);
    void* bits = nullptr;
    const BitmapHandle canvas(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const MemoryDc dc(::CreateCompatibleDC(nullptr));
    const SelectedObject selected(dc.get(), canvas.get());
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = IDC_PORT;
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = m_combo;
    item.hDC = dc.get();
    item.rcItem = {0, 0, kWidth, kHeight};
    DrawPortItem(item);
    ::GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    return {std::vector<std::uint32_t>(first, first + kWidth * kHeight)};
  }

  // The text's width in the box's font.
  [[nodiscard]] int TextWidth(const std::string& text) const {
    HDC dc = ::GetDC(m_combo);
    const SelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(m_combo, WM_GETFONT, 0, 0)));
    const std::wstring wide = platform::Widen(text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::ReleaseDC(m_combo, dc);
    return size.cx;
  }

  HWND m_parent = nullptr;
  HWND m_combo = nullptr;
};

// The last column, inside the focus rectangle's rows, with a pixel other than the ground.
int LastInkColumn(const Drawn& drawn, COLORREF ground) {
  for (int x = kWidth - 2; x > 0; --x) {
    for (int y = 2; y < kHeight - 2; ++y) {
      if (drawn.At(x, y) != ground) return x;
    }
  }
  return -1;
}

// The drawn pixel least like the ground: the text's own colour.
COLORREF Ink(const Drawn& drawn, COLORREF ground) {
  COLORREF ink = ground;
  for (int x = 1; x < kWidth - 1; ++x) {
    for (int y = 2; y < kHeight - 2; ++y) {
      if (Distance(drawn.At(x, y), ground) > Distance(ink, ground)) ink = drawn.At(x, y);
    }
  }
  return ink;
}

TEST_F(PortComboTest, TheBoxShowsThePortAloneTheListTheWholeLineInTheSystemColours) {
  ShowDescribedPort();
  const int described = 8;
  const std::string line = "COM13  USB-SERIAL CH340";
  ASSERT_EQ(::SendMessageW(m_combo, CB_GETLBTEXTLEN, described, 0), static_cast<LRESULT>(line.size()));

  struct Case {
    const char* what;
    int index;
    UINT state;
    std::string shown;  // the text that must be drawn, whole and alone
    int ground;         // system colours
    int text;
    bool focusRect;
  };
  const UINT box = ODS_COMBOBOXEDIT;
  const std::vector<Case> cases = {
      {"closed box with the focus", described, box | ODS_SELECTED | ODS_FOCUS, "COM13", COLOR_HIGHLIGHT,
       COLOR_HIGHLIGHTTEXT, true},
      {"closed box without it", described, box, "COM13", COLOR_WINDOW, COLOR_WINDOWTEXT, false},
      {"closed box, disabled", described, box | ODS_SELECTED | ODS_DISABLED, "COM13", COLOR_WINDOW, COLOR_GRAYTEXT,
       false},
      {"closed box, focus rectangle hidden", described, box | ODS_SELECTED | ODS_FOCUS | ODS_NOFOCUSRECT, "COM13",
       COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, false},
      {"closed box, a fixed entry", 3, box, "COM4", COLOR_WINDOW, COLOR_WINDOWTEXT, false},
      {"list, the line under the mouse", described, ODS_SELECTED | ODS_FOCUS, line, COLOR_HIGHLIGHT,
       COLOR_HIGHLIGHTTEXT, true},
      {"list, another line", described, 0, line, COLOR_WINDOW, COLOR_WINDOWTEXT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = Draw(c.index, c.state);
    const COLORREF ground = ::GetSysColor(c.ground);
    EXPECT_EQ(drawn.At(kWidth / 2, kHeight / 2), ground) << "the ground is the system's colour for the state";
    EXPECT_LT(Distance(Ink(drawn, ground), ::GetSysColor(c.text)), 96) << "the text is the system's colour";
    // The text ends where the shown text does: its width after the item's
    // margin, less its last letter's side bearing.
    const int end = LastInkColumn(drawn, ground);
    EXPECT_GE(end, TextWidth(c.shown) - 6) << "less than '" << c.shown << "' is drawn";
    EXPECT_LE(end, TextWidth(c.shown) + 4) << "more than '" << c.shown << "' is drawn";
    // The focus rectangle's dotted top edge, or none.
    int marked = 0;
    for (int x = 0; x < kWidth; ++x) marked += drawn.At(x, 0) != ground ? 1 : 0;
    if (c.focusRect) {
      EXPECT_GT(marked, kWidth / 3) << "no focus rectangle";
    } else {
      EXPECT_EQ(marked, 0) << "a focus rectangle where the box has no focus";
    }
  }
}

}  // namespace
}  // namespace brindel::win32
