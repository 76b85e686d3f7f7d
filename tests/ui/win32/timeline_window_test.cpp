// The timeline window on Windows, in this process: opened by F7 and the menu
// from the main window; on a session fed by hand, the findings list, going to
// a finding, the cursors, pause, the profile, saving, and the drawing's
// colours where the core lays the phases out, at two sizes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <fstream>
#include <iterator>
#include <string>
#include <sstream>

#include "brindel_dlg.h"
#include "dialog_under_test.h"
#include "poll_script.h"
#include "replay_line.h"
#include "resource_ids.h"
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

// Runs the window's messages (its posted commands and polling's timer) until
// done says so or five seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG until = ::GetTickCount64() + 5000;
  while (!done() && ::GetTickCount64() < until) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(5);
  }
  return done();
}

// --replay: once the window is up the timeline opens and RUN is pressed, and
// polling shows the recording as recorded, at twice its pace here.
TEST(Win32TimelineWindow, AReplayPlaysTheRecordingInBothWindows) {
  std::istringstream csv(
      "elapsed_ms,byte\n100,45\n200,45\n300,45\n400,45\n500,45\n600,45\n700,48\n800,48\n900,48\n"
      "1000,48\n1100,4b\n1200,4b\n1300,4b\n1400,4b\n1500,4b\n1600,4b\n");
  auto recording = checker::ReadRecording(csv);
  ASSERT_FALSE(recording.error);
  bool ran = false;
  DialogUnderTest dlg([&](DialogUnderTest& shown) {
    ran = true;
    const timeline::SessionTimeline& kept = shown.Lesson().Timeline();
    ASSERT_TRUE(PumpUntil([&] { return kept.Runs(timeline::Row::Lamp).size() >= 3; }));
    ASSERT_NE(shown.TimelineWindowShown(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(shown.TimelineWindowShown()->Hwnd()));
    EXPECT_TRUE(shown.IsPolling());
    std::vector<int> lamps;
    for (const auto& run : kept.Runs(timeline::Row::Lamp)) lamps.push_back(run.value);
    EXPECT_EQ(lamps, (std::vector<int>{static_cast<int>(Lamp::Green), static_cast<int>(Lamp::Amber),
                                       static_cast<int>(Lamp::Red)}));
    EXPECT_EQ(shown.m_strStatus, kStatusResponding);
    ::SendMessageW(shown.Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
  });
  dlg.m_comm.SetComLine(checker::ReplayLineSource(std::move(recording.polls), 2.0));
  dlg.PlayWhenShown();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(ran);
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

// An edit box takes seconds, or "off"; it applies once it loses the focus.
TEST_F(HandFed, EachThresholdAndTheTimeScaleCanBeChanged) {
  const auto& boxes = window->ThresholdBoxes();
  ASSERT_EQ(boxes.size(), 7u);
  const auto apply = [&](HWND box, const wchar_t* text) {
    ::SetWindowTextW(box, text);
    ::SendMessageW(window->Hwnd(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(box), EN_KILLFOCUS), reinterpret_cast<LPARAM>(box));
  };
  const auto rules = [&] {
    std::wstring all;
    for (int i = 0; i < FindingCount(); ++i) all += Finding(i) + L"\n";
    return all;
  };
  EXPECT_EQ(WindowText(boxes[0]), L"0.3");  // the conflict, three polls
  EXPECT_EQ(WindowText(boxes[2]), L"off");  // no amber minimum in the default profile
  apply(boxes[2], L"2.5");                  // the 2 s ambers are short now
  EXPECT_EQ(session.Settings().thresholds.amberMs, 2500);
  EXPECT_NE(rules().find(L"(rule T1)"), std::wstring::npos) << rules();
  // At a time scale of 2 the ambers are 4 s: long enough.
  apply(window->TimeScaleBox(), L"2");
  EXPECT_EQ(session.Settings().timeScale, 2.0);
  EXPECT_EQ(rules().find(L"(rule T1)"), std::wstring::npos) << rules();
  // The conflict held 0.6 s: not one with a 1 s threshold.
  apply(boxes[0], L"1");
  EXPECT_EQ(rules().find(L"(rule C1)"), std::wstring::npos) << rules();
  // Not a number: the box shows what stays.
  apply(boxes[0], L"soon");
  EXPECT_EQ(WindowText(boxes[0]), L"1.0");
  EXPECT_EQ(session.Settings().thresholds.conflictMs, 1000);
  apply(boxes[2], L"off");
  EXPECT_EQ(session.Settings().thresholds.amberMs, 0);
}

// The PNG holds the drawing: its size, and the green where the core puts it.
TEST_F(HandFed, SavesTheTimelineAsAPng) {
  const auto path = std::filesystem::temp_directory_path() / "brindel-timeline-test.png";
  ASSERT_TRUE(window->SavePng(path.wstring()));
  std::ifstream saved(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  saved.close();
  std::filesystem::remove(path);
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
  const auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(file[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 3]));
  };
  const RECT canvas = window->CanvasRect();
  const auto width = static_cast<std::uint32_t>(canvas.right - canvas.left);
  const auto height = static_cast<std::uint32_t>(canvas.bottom - canvas.top);
  EXPECT_EQ(be32(16), width);
  EXPECT_EQ(be32(20), height);
  // Stored blocks: the pixel of a row at a place is at a known offset. Row
  // y begins 1 + 3 * width bytes after row y - 1, each block adds 5 bytes of
  // header every 65535 bytes, after the 2-byte zlib header at 41.
  const auto g = timeline::LayOutTimeline(static_cast<int>(width), static_cast<int>(height));
  const int x = window->PlaceOf(3000) - canvas.left;
  const int y = g.lampRow.y + g.lampRow.height / 4;
  const std::size_t raw = static_cast<std::size_t>(y) * (1 + 3 * width) + 1 + 3 * static_cast<std::size_t>(x);
  const std::size_t at = 41 + 2 + 5 * (raw / 65535 + 1) + raw;
  ASSERT_LT(at + 2, file.size());
  EXPECT_EQ(static_cast<unsigned char>(file[at]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(file[at + 1]), 0xa3);
  EXPECT_EQ(static_cast<unsigned char>(file[at + 2]), 0x3a);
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
