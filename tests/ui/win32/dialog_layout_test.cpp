// Template 102 as the dialog manager builds it from the in-memory template:
// the frame, each control's class, ID, style and place, in template order.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dialog_template.h"
#include "dialog_template_win32.h"
#include "dialog_units.h"

namespace brindel::win32 {
namespace {

INT_PTR CALLBACK AcceptAll(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class DialogLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    m_dlg = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), m_template.Data(), nullptr, &AcceptAll, 0);
    ASSERT_NE(m_dlg, nullptr) << "error " << ::GetLastError();
  }
  void TearDown() override {
    if (m_dlg != nullptr) ::DestroyWindow(m_dlg);
  }

  // Children in creation (template) order.
  std::vector<HWND> Children() const {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(m_dlg, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      children.push_back(child);
    }
    return children;
  }

  RECT ChildRect(HWND child) const {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, m_dlg, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  InMemoryDialogTemplate m_template{kBrindelDialog};
  HWND m_dlg = nullptr;
};

std::string ClassName(HWND window) {
  std::array<char, 64> name{};
  ::GetClassNameA(window, name.data(), static_cast<int>(name.size()));
  return name.data();
}

std::string Text(HWND window) {
  std::array<char, 64> text{};
  ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

const char* ExpectedClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushLikeRadio:
    case ControlKind::DefPushButton:
    case ControlKind::GroupBox:
      return "Button";
    case ControlKind::Picture:
    case ControlKind::Text:
      return "Static";
    case ControlKind::DropDownList:
      return "ComboBox";
    case ControlKind::Trackbar:
      return "msctls_trackbar32";
  }
  return "";
}

TEST_F(DialogLayoutTest, FrameHasTheCaptionStylesAndClientSizeOfTheTemplate) {
  std::array<wchar_t, 32> caption{};
  ::GetWindowTextW(m_dlg, caption.data(), static_cast<int>(caption.size()));
  EXPECT_STREQ(caption.data(), L"Brindel");

  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(m_dlg, GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u) << "no close, size or minimise box";
  EXPECT_TRUE(::GetWindowLongPtrW(m_dlg, GWL_EXSTYLE) & WS_EX_APPWINDOW);

  // 349 x 305 dialog units with the dialog font's base units.
  RECT units{0, 0, kBrindelDialog.cx, kBrindelDialog.cy};
  ::MapDialogRect(m_dlg, &units);
  RECT client{};
  ::GetClientRect(m_dlg, &client);
  EXPECT_EQ(client.right, units.right);
  EXPECT_EQ(client.bottom, units.bottom);
  // The artwork is drawn for this size (the dialog font's 6 x 13 base units).
  EXPECT_EQ(client.right, DialogUnitsToPixelsX(kBrindelDialog.cx));
  EXPECT_EQ(client.bottom, DialogUnitsToPixelsY(kBrindelDialog.cy));
}

TEST_F(DialogLayoutTest, ControlsFollowTheTableInOrderClassIdTextAndPlace) {
  const std::vector<HWND> children = Children();
  ASSERT_EQ(children.size(), kBrindelDialog.controls.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ControlTemplate& row = kBrindelDialog.controls[i];
    HWND child = children[i];
    SCOPED_TRACE("template row " + std::to_string(i + 1) + ", ID " + std::to_string(row.id));
    EXPECT_EQ(static_cast<short>(::GetDlgCtrlID(child)), row.id);
    EXPECT_STRCASEEQ(ClassName(child).c_str(), ExpectedClass(row.kind));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
    constexpr DWORD kTabOrder = WS_TABSTOP | WS_GROUP;
    EXPECT_EQ(style & kTabOrder, ControlStyle(row) & kTabOrder);
    if (row.kind != ControlKind::Picture && row.kind != ControlKind::DropDownList && row.kind != ControlKind::Trackbar) {
      EXPECT_EQ(Text(child), std::string(row.text));
    }

    // Place and size are mapped each on its own, as the dialog manager does.
    RECT expected{row.x, row.y, row.cx, row.cy};
    ::MapDialogRect(m_dlg, &expected);
    expected.right += expected.left;
    expected.bottom += expected.top;
    const RECT actual = ChildRect(child);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    if (row.kind == ControlKind::Picture) {
      // A picture takes its bitmap's size.
      HBITMAP bitmap = reinterpret_cast<HBITMAP>(::SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      ASSERT_NE(bitmap, nullptr) << "bitmap " << row.bitmapId << " not loaded";
      BITMAP info{};
      ::GetObjectW(bitmap, sizeof info, &info);
      EXPECT_EQ(actual.right - actual.left, info.bmWidth);
      EXPECT_EQ(actual.bottom - actual.top, info.bmHeight);
    } else if (row.kind != ControlKind::DropDownList) {  // a closed list is one line tall
      EXPECT_EQ(actual.right, expected.right);
      EXPECT_EQ(actual.bottom, expected.bottom);
    }
  }
}

// The port box: a sorted drop-down list with its scroll bar always shown,
// drawn by the dialog and keeping its items' text.
TEST_F(DialogLayoutTest, ThePortBoxIsASortedOwnerDrawnListWithItsText) {
  HWND combo = ::GetDlgItem(m_dlg, IDC_PORT);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(combo, GWL_STYLE));
  EXPECT_EQ(style & 0x3u, static_cast<DWORD>(CBS_DROPDOWNLIST));
  for (const DWORD bit : {static_cast<DWORD>(CBS_SORT), static_cast<DWORD>(CBS_DISABLENOSCROLL),
                          static_cast<DWORD>(CBS_OWNERDRAWFIXED), static_cast<DWORD>(CBS_HASSTRINGS),
                          static_cast<DWORD>(WS_TABSTOP)}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  // The scroll bar is the dropped list's.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(::GetComboBoxInfo(combo, &info));
  EXPECT_TRUE(::GetWindowLongPtrW(info.hwndList, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(DialogLayoutTest, RunAndStopArePushLikeRadiosOfOneGroup) {
  for (const int id : {IDC_RUN, IDC_STOP}) {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(::GetDlgItem(m_dlg, id), GWL_STYLE));
    EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTORADIOBUTTON)) << id;
    EXPECT_TRUE(style & BS_PUSHLIKE) << id;
  }
  // Pressing one releases the other.
  ::SendDlgItemMessageW(m_dlg, IDC_RUN, BM_CLICK, 0, 0);
  ::SendDlgItemMessageW(m_dlg, IDC_STOP, BM_CLICK, 0, 0);
  EXPECT_EQ(::IsDlgButtonChecked(m_dlg, IDC_RUN), BST_UNCHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(m_dlg, IDC_STOP), BST_CHECKED);
}

}  // namespace
}  // namespace brindel::win32
