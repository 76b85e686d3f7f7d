// The timeline window on Windows, in this process: opened by F7 and the menu
// from the main window; on a session fed by hand, the findings list, going to
// a finding, the cursors, pause, the profile, saving, and the drawing's
// colours where the core lays the phases out, at two sizes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brindel_dlg.h"
#include "dialog_under_test.h"
#include "poll_script.h"
#include "target_polling.h"
#include "timeline_window.h"
#include "wide_text.h"
#include "window_menu.h"

namespace brindel::win32 {
namespace {

std::wstring WindowText(HWND hwnd) {
  std::wstring text(512, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

TEST(Win32TimelineWindow, F7AndTheMenuOpenOneWindow) {
  RunInWindow([](DialogUnderTest& shown) {
    EXPECT_EQ(shown.TimelineWindowShown(), nullptr);
    EXPECT_TRUE(shown.OnWindowKey(VK_F7));
    CTimelineWindow* window = shown.TimelineWindowShown();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::IsWindowVisible(window->Hwnd()));
    EXPECT_EQ(WindowText(window->Hwnd()), L"Timeline and checks");
    ::SendMessageW(window->Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(window->Hwnd())) << "closing hides it";
    ::SendMessageW(shown.GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(MenuCommand::Timeline), 0);
    EXPECT_EQ(shown.TimelineWindowShown(), window) << "the same window again";
    EXPECT_TRUE(::IsWindowVisible(window->Hwnd()));
  });
}

class HandFed : public ::testing::Test {
 protected:
  timeline::Millis steady = 0;
  timeline::LessonSession session{{[this] { return steady; }, [this] { return 1798939500000 + steady; }}};
  std::unique_ptr<CTimelineWindow> window;

  void SetUp() override {
    session.Ran(kStatusConnected);
    // A conflict of 0.6 s from 5.6 s, then 2 s ambers.
    for (const auto& poll : checker::test::PollScript("A5 E50 F6 E10 H20 K10 L70 K30 E50 H20 K10")) {
      steady += 100;
      session.Polled(poll.byte, 50, kStatusResponding);
    }
    window = std::make_unique<CTimelineWindow>(session, nullptr);
    ASSERT_NE(window->Hwnd(), nullptr);
    window->Show();
    ::UpdateWindow(window->Hwnd());
  }

  std::wstring Finding(int index) const {
    HWND list = window->FindingsList();
    std::wstring text(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, index, 0)) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.pop_back();
    return text;
  }
  int FindingCount() const { return static_cast<int>(::SendMessageW(window->FindingsList(), LB_GETCOUNT, 0, 0)); }

  // The colour drawn in the middle of a row at a time.
  COLORREF ColourAt(timeline::Millis timeMs, timeline::Row row) const {
    const RECT canvas = window->CanvasRect();
    const auto g = timeline::LayOutTimeline(canvas.right - canvas.left, canvas.bottom - canvas.top);
    const timeline::Box& box = row == timeline::Row::Lamp ? g.lampRow : g.pedestrianRow;
    ::RedrawWindow(window->Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = ::GetDC(window->Hwnd());
    // Just above the label, which sits in the middle.
    const COLORREF colour = ::GetPixel(dc, window->PlaceOf(timeMs), canvas.top + box.y + box.height / 4);
    ::ReleaseDC(window->Hwnd(), dc);
    return colour;
  }
};

TEST_F(HandFed, FindingsAreListedAndAClickGoesThere) {
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0), L"fault: 5.6 s: vehicles green while pedestrians see walk, for 0.6 s (rule C1)");
  EXPECT_TRUE(window->View().Following());
  ::SendMessageW(window->FindingsList(), LB_SETCURSEL, 0, 0);
  ::SendMessageW(window->Hwnd(), WM_COMMAND, MAKEWPARAM(110, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window->FindingsList()));
  EXPECT_FALSE(window->View().Following()) << "going to a finding pauses";
  EXPECT_EQ(window->CursorA(), 5600);
  EXPECT_EQ(window->CursorB(), 6200);
  EXPECT_EQ(window->CursorLine(), L"0.6 s between the cursors");
  ::SendMessageW(window->Hwnd(), WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(window->View().Following());
}

TEST_F(HandFed, ClicksSetTheCursorsAndTheProfileChecksAgain) {
  const RECT canvas = window->CanvasRect();
  const int y = canvas.top + (canvas.bottom - canvas.top) / 3;
  for (const timeline::Millis at : {3000, 9000})
    ::SendMessageW(window->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(window->PlaceOf(at), y));
  ASSERT_TRUE(window->CursorA() && window->CursorB());
  EXPECT_NEAR(static_cast<double>(*window->CursorB() - *window->CursorA()), 6000, 200);

  ::SendMessageW(window->ProfileList(), CB_SETCURSEL, 1, 0);  // US: 2 s ambers are short
  ::SendMessageW(window->Hwnd(), WM_COMMAND, MAKEWPARAM(111, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window->ProfileList()));
  bool shortAmber = false;
  for (int i = 0; i < FindingCount(); ++i) shortAmber = shortAmber || Finding(i).find(L"(rule T1)") != std::wstring::npos;
  EXPECT_TRUE(shortAmber);
}

TEST_F(HandFed, SavesTheSession) {
  const auto path = std::filesystem::temp_directory_path() / "brindel-timeline-test.csv";
  ASSERT_TRUE(window->SaveCsv(path.wstring()));
  std::ifstream saved(path, std::ios::binary);
  std::stringstream text;
  text << saved.rdbuf();
  std::ostringstream expected;
  session.WriteCsv(expected);
  EXPECT_EQ(text.str(), expected.str());
  saved.close();
  std::filesystem::remove(path);
}

TEST_F(HandFed, DrawsEachPhaseInItsColourAtAnySize) {
  for (const SIZE size : {SIZE{800, 500}, SIZE{1260, 1000}}) {
    ::SetWindowPos(window->Hwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
    SCOPED_TRACE(size.cx);
    EXPECT_EQ(ColourAt(3000, timeline::Row::Lamp), RGB(0x1f, 0xa3, 0x3a));       // green
    EXPECT_EQ(ColourAt(18000, timeline::Row::Lamp), RGB(0xd1, 0x24, 0x1c));      // red
    EXPECT_EQ(ColourAt(3000, timeline::Row::Pedestrian), RGB(0xe0, 0x6a, 0x1c)); // don't walk
  }
  const RECT large = window->CanvasRect();
  EXPECT_GT(large.right - large.left, 1200);
}

}  // namespace
}  // namespace brindel::win32
