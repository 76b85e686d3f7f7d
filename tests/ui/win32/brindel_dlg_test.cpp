// The window in this process: what it does when its DPI changes, and what it
// tells screen readers about the phase. Each test runs inside the dialog's
// own initialisation, then closes it.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brindel_dlg.h"
#include "dialog_under_test.h"
#include "dib32.h"
#include "dialog_template_win32.h"
#include "dialog_units.h"
#include "dpi_scaling.h"
#include "phase_cases.h"
#include "port_combo.h"
#include "resource_ids.h"
#include "simulated_chip_panel.h"
#include "state_codes.h"
#include "target_polling.h"
#include "wide_text.h"
#include "window_menu.h"

namespace brindel::win32 {
namespace {

// Where each indicator lies at 96 DPI (the layout the artwork is drawn for).
struct Place {
  int controlId;
  int bitmapId;
  RECT at96;
};
const Place kPlaces[] = {
    {IDC_PIC_GREEN, IDB_GREEN, {135, 302, 243, 410}},    {IDC_PIC_RED, IDB_RED, {137, 60, 245, 168}},
    {IDC_PIC_WALK, IDB_WALK, {380, 325, 505, 449}},      {IDC_PIC_DONT_WALK, IDB_DONT_WALK, {381, 325, 506, 450}},
    {IDC_PIC_LAMPS_DARK, IDB_LAMPS_DARK, {389, 333, 497, 441}},
};

RECT ChildRect(HWND dlg, int id) {
  RECT rect{};
  ::GetWindowRect(::GetDlgItem(dlg, id), &rect);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The bitmap's pixels as 32-bit colours, top row first.
std::vector<DWORD> PixelsOf(HBITMAP bitmap, SIZE& size) {
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  size = {info.bmWidth, info.bmHeight};
  BITMAPINFO format = test::TopDownRgb32(info.bmWidth, info.bmHeight);
  std::vector<DWORD> pixels(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
  HDC screen = ::GetDC(nullptr);
  ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

LONG FontHeight(HWND window) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfHeight;
}

// Sends the message the system sends when the window moves to a monitor of another DPI.
void ChangeDpi(HWND dlg, int dpi, RECT suggested) {
  ::SendMessageW(dlg, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST(BrindelDlgDpi, ADpiChangeMovesAndRescalesEverything) {
  RunInWindow([](DialogUnderTest& dlg) {
    HWND hwnd = dlg.Hwnd();
    ASSERT_EQ(WindowDpi(hwnd), kDefaultDpi) << "run at 100 %";
    HINSTANCE module = ::GetModuleHandleW(nullptr);

    for (const int dpi : {192, 144, 96}) {
      SCOPED_TRACE("DPI " + std::to_string(dpi));
      ChangeDpi(hwnd, dpi, {40 + dpi, 30, 40 + dpi + 900, 930});
      RECT frame{};
      ::GetWindowRect(hwnd, &frame);
      EXPECT_EQ(frame.left, 40 + dpi) << "where the system suggests";
      EXPECT_EQ(frame.top, 30);
      RECT client{};
      ::GetClientRect(hwnd, &client);
      EXPECT_EQ(client.right, ScaleForDpi(524, dpi));
      EXPECT_EQ(client.bottom, ScaleForDpi(496, dpi));

      for (const Place& place : kPlaces) {
        const RECT r = ChildRect(hwnd, place.controlId);
        EXPECT_EQ(r.left, ScaleForDpi(place.at96.left, dpi)) << place.controlId;
        EXPECT_EQ(r.top, ScaleForDpi(place.at96.top, dpi)) << place.controlId;
        EXPECT_EQ(r.right - r.left, ScaleForDpi(place.at96.right - place.at96.left, dpi)) << place.controlId;
        EXPECT_EQ(r.bottom - r.top, ScaleForDpi(place.at96.bottom - place.at96.top, dpi)) << place.controlId;
      }
      // Where the scale is the art's own, each picture is that art unchanged.
      if (dpi == 192 || dpi == 96) {
        const int offset = dpi == 192 ? kDoubleSizeBitmapOffset : 0;
        for (const Place& place : kPlaces) {
          auto* shown = reinterpret_cast<HBITMAP>(
              ::SendDlgItemMessageW(hwnd, place.controlId, STM_GETIMAGE, IMAGE_BITMAP, 0));
          HBITMAP art = ::LoadBitmapW(module, MAKEINTRESOURCEW(place.bitmapId + offset));
          SIZE shownSize{};
          SIZE artSize{};
          EXPECT_TRUE(PixelsOf(shown, shownSize) == PixelsOf(art, artSize)) << place.controlId;
          EXPECT_EQ(shownSize.cx, artSize.cx) << place.controlId;
          ::DeleteObject(art);
        }
        BITMAP background{};
        ::GetObjectW(dlg.m_bmpBackground.get(), sizeof background, &background);
        EXPECT_EQ(background.bmWidth, ScaleForDpi(380, dpi));
      }
      // 10 points as at 100 % (13 pixels), scaled with the layout.
      EXPECT_EQ(FontHeight(::GetDlgItem(hwnd, IDC_STATUS)), -ScaleForDpi(13, dpi)) << "10 points";
      EXPECT_EQ(FontHeight(::GetDlgItem(hwnd, IDC_RUN)), -::MulDiv(8, dpi, 72)) << "8 points";
      // The port box's lines hold its font at this DPI, the closed box with room for the focus rectangle.
      HWND combo = ::GetDlgItem(hwnd, IDC_PORT);
      HDC dc = ::GetDC(combo);
      const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
      TEXTMETRICW metrics{};
      ::GetTextMetricsW(dc, &metrics);
      ::SelectObject(dc, previous);
      ::ReleaseDC(combo, dc);
      EXPECT_EQ(::SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), metrics.tmHeight);
      EXPECT_GE(::SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), metrics.tmHeight + 2);
    }
  });
}

// The bits a pixel of a bitmap resource has in the program's file.
int ArtBitCount(int bitmapId) {
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(bitmapId), MAKEINTRESOURCEW(2));  // RT_BITMAP
  if (found == nullptr) return 0;
  const auto* header = static_cast<const BITMAPINFOHEADER*>(::LockResource(::LoadResource(module, found)));
  return header != nullptr ? header->biBitCount : 0;
}

// A DIB section's bits a pixel; 0 for a bitmap of the screen's own format.
int DibSectionBitCount(HBITMAP bitmap) {
  DIBSECTION section{};
  if (::GetObjectW(bitmap, sizeof section, &section) != sizeof section) return 0;
  return section.dsBm.bmBitsPixel;
}

// At 100 % every picture, and the background, is its art at the art's own
// depth: not a copy converted to the screen's, and loaded once, by the window.
TEST(BrindelDlgPictures, EachPictureIsItsArtAtItsOwnDepth) {
  RunInWindow([](DialogUnderTest& dlg) {
    HWND hwnd = dlg.Hwnd();
    ASSERT_EQ(WindowDpi(hwnd), kDefaultDpi) << "run at 100 %";
    const std::vector<HWND> children = ChildWindows(hwnd);
    ASSERT_EQ(children.size(), kBrindelDialog.controls.size());
    int pictures = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const ControlTemplate& row = kBrindelDialog.controls[i];
      if (row.kind != ControlKind::Picture) continue;
      ++pictures;
      auto* shown = reinterpret_cast<HBITMAP>(::SendMessageW(children[i], STM_GETIMAGE, IMAGE_BITMAP, 0));
      ASSERT_NE(shown, nullptr) << "bitmap " << row.bitmapId;
      const int own = ArtBitCount(row.bitmapId);
      ASSERT_GT(own, 0) << "bitmap " << row.bitmapId;
      EXPECT_EQ(DibSectionBitCount(shown), own) << "bitmap " << row.bitmapId;
    }
    EXPECT_GE(pictures, 8);
    EXPECT_EQ(DibSectionBitCount(dlg.m_bmpBackground.get()), ArtBitCount(IDB_BACKGROUND));
  });
}

// The window's template names no bitmap for its pictures: the dialog manager
// loads none (at the screen's depth) only for the window to replace it.
TEST(BrindelDlgPictures, TheTemplateLeavesThePicturesToTheWindow) {
  const InMemoryDialogTemplate bare(kBrindelDialog, PictureBitmaps::SetByTheWindow);
  HWND dialog = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), bare.Data(), nullptr,
                                             [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr);
  const std::vector<HWND> children = ChildWindows(dialog);
  ASSERT_EQ(children.size(), kBrindelDialog.controls.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (kBrindelDialog.controls[i].kind != ControlKind::Picture) continue;
    EXPECT_EQ(::SendMessageW(children[i], STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "control " << i;
  }
  ::DestroyWindow(dialog);
}

// A text as the status line lays it out: in its font, left-aligned and
// broken at words at its client width, as a static control draws it.
struct StatusLayout {
  int lines = 0;
  int widest = 0;
  int height = 0;
};

StatusLayout LayOutInStatusLine(HWND status, const char* text) {
  RECT client{};
  ::GetClientRect(status, &client);
  HDC dc = ::GetDC(status);
  const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(status, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const std::wstring wide = platform::Widen(text);
  RECT drawn{0, 0, client.right, 0};
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &drawn, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  ::SelectObject(dc, previous);
  ::ReleaseDC(status, dc);
  return {static_cast<int>(drawn.bottom / metrics.tmHeight), static_cast<int>(drawn.right),
          static_cast<int>(drawn.bottom)};
}

// Every status text takes the lines it takes at 100 % at every scale (the
// three short ones one line, the two long ones two in the line's 83 units),
// and none is cut: no line is wider than the control, nor the lines taller.
TEST(BrindelDlgDpi, EveryStatusTextKeepsItsLinesWholeAtEveryScale) {
  RunInWindow([](DialogUnderTest& dlg) {
    HWND hwnd = dlg.Hwnd();
    HWND status = ::GetDlgItem(hwnd, IDC_STATUS);
    std::map<std::string, int> linesAt96;
    for (const int dpi : {96, 120, 144, 168, 192, 240, 288}) {
      ChangeDpi(hwnd, dpi, {40, 30, 940, 930});
      RECT client{};
      ::GetClientRect(status, &client);
      for (const char* text : kStatusTexts) {
        const StatusLayout shown = LayOutInStatusLine(status, text);
        const std::string where = "'" + std::string(text) + "' at " + std::to_string(dpi) + " DPI: " +
                                  std::to_string(shown.lines) + " lines, " + std::to_string(shown.widest) + " x " +
                                  std::to_string(shown.height) + " in " + std::to_string(client.right) + " x " +
                                  std::to_string(client.bottom);
        if (dpi == kDefaultDpi) linesAt96[text] = shown.lines;
        EXPECT_EQ(shown.lines, linesAt96[text]) << where;
        EXPECT_LE(shown.widest, client.right) << where;
        EXPECT_LE(shown.height, client.bottom) << where;
      }
    }
    for (const char* oneLine : {kStatusConnected, kStatusResponding, kStatusStopped}) {
      EXPECT_EQ(linesAt96[oneLine], 1) << oneLine;
    }
  });
}

TEST(BrindelDlgAccessibility, PicturesAreNamedAndThePhaseIsInWords) {
  RunInWindow([](DialogUnderTest& dlg) {
    for (const IndicatorInfo& indicator : kIndicators) {
      std::array<char, 64> name{};
      ::GetWindowTextA(dlg.GetDlgItem(indicator.controlId), name.data(), static_cast<int>(name.size()));
      EXPECT_STREQ(name.data(), indicator.name);
      // The name is not taken for a picture to load: the bitmap stays.
      EXPECT_NE(::SendMessageW(dlg.GetDlgItem(indicator.controlId), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    }

    EXPECT_EQ(dlg.PhaseText(), DescribeState({Lamp::Dark, Pedestrian::Dark}));
    for (const test::PhaseCase& phase : test::kPhaseCases) {
      dlg.UpdateIndicators(phase.code);
      EXPECT_EQ(dlg.PhaseText(), DescribeState(phase.state)) << phase.code;
    }
  });
}

// The port box answers the keyboard as the system's own box does, and
// screen readers read the whole line of the chosen port (its name and what
// it is: a sighted user sees that by dropping the list down), though the
// closed box shows the name alone.
TEST(BrindelDlgPortBox, KeysPickPortsAndScreenReadersReadTheWholeLine) {
  RunInWindow([](DialogUnderTest& dlg) {
    HWND combo = dlg.m_comboPort;
    const auto press = [&](UINT key) {
      ::SendMessageW(combo, WM_KEYDOWN, key, 0);
      ::SendMessageW(combo, WM_KEYUP, key, 0);
    };
    press(VK_DOWN);
    EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(dlg.m_comm.m_strPort, "Com5") << "the choice by keyboard reaches the port setting";
    press(VK_HOME);
    EXPECT_EQ(dlg.m_comm.m_strPort, "Com1");

    PortChoices choices;
    ShowPortChoices(combo, choices.Entries(), 0);
    const int selected = choices.Refresh(0, {{"COM13", "USB-SERIAL CH340", 13}});
    ShowPortChoices(combo, choices.Entries(), 8);
    ASSERT_EQ(selected, 0);
    std::wstring text(64, L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(combo, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    EXPECT_EQ(platform::Narrow(text), "COM13  USB-SERIAL CH340");
  });
}

// A line in the process that answers each read with the code set last.
class CodeLine : public platform::InProcessLine {
 public:
  explicit CodeLine(char* code) : m_code(code) {}
  platform::ReadResult Read(std::span<std::uint8_t> buffer) override {
    platform::ReadResult result;
    if (*m_code != 0 && !buffer.empty()) {
      buffer[0] = static_cast<std::uint8_t>(*m_code);
      result.count = 1;
    }
    return result;
  }
  void Write(std::span<const std::uint8_t> /*bytes*/) override {}

 private:
  char* m_code;
};

// The window's port a line that answers every read with the code, as it is then.
void AnswerWith(DialogUnderTest& dlg, char& code) {
  dlg.m_comm.SetComLine([&code](platform::OpenFailure*) {
    return platform::CommHandle::Attach(std::make_unique<CodeLine>(&code));
  });
  dlg.m_comm.m_strPort = "Com4";
}

// Codes that polling brings in reach the words too, not only those the
// window applies itself.
TEST(BrindelDlgAccessibility, PolledCodesGiveThePhaseInWords) {
  RunInWindow([](DialogUnderTest& dlg) {
    char code = 0;
    AnswerWith(dlg, code);
    dlg.OnRun();
    for (const test::PhaseCase& phase : test::kPhaseCases) {
      code = phase.code;
      dlg.OnTimer(kTickTimerId);
      EXPECT_EQ(dlg.PhaseText(), DescribeState(phase.state)) << phase.code;
    }
    dlg.OnStop();
  });
}

// What a control is sent that changes it: text set, shown or hidden, slider moved.
LRESULT CALLBACK CountChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR counter) {
  if (message == WM_SETTEXT || message == WM_SHOWWINDOW || message == TBM_SETPOS) ++*reinterpret_cast<int*>(counter);
  return ::DefSubclassProc(window, message, wParam, lParam);
}

// A tick that brings the code already shown sends nothing to any control: no
// status text set again (each one repaints the line), no slider moved, no
// picture shown or hidden; a new code changes only the pictures.
TEST(BrindelDlgQuietTick, ATickWithNothingNewChangesNoControl) {
  RunInWindow([](DialogUnderTest& dlg) {
    char code = 'E';
    AnswerWith(dlg, code);
    dlg.OnRun();
    dlg.OnTimer(kTickTimerId);
    int status = 0;
    int slider = 0;
    int pictures = 0;
    ::SetWindowSubclass(dlg.m_staticStatus, CountChanges, 1, reinterpret_cast<DWORD_PTR>(&status));
    ::SetWindowSubclass(dlg.m_sliderSpeed, CountChanges, 1, reinterpret_cast<DWORD_PTR>(&slider));
    for (const IndicatorInfo& indicator : kIndicators) {
      ::SetWindowSubclass(dlg.GetDlgItem(indicator.controlId), CountChanges, 1, reinterpret_cast<DWORD_PTR>(&pictures));
    }
    for (int tick = 0; tick < 5; ++tick) dlg.OnTimer(kTickTimerId);
    EXPECT_EQ(status + slider + pictures, 0) << "status " << status << ", slider " << slider << ", pictures " << pictures;
    code = 'L';  // red lamp, walk: two pictures hide, two show
    dlg.OnTimer(kTickTimerId);
    EXPECT_EQ(pictures, 4);
    EXPECT_EQ(status + slider, 0);
    ::RemoveWindowSubclass(dlg.m_staticStatus, CountChanges, 1);
    ::RemoveWindowSubclass(dlg.m_sliderSpeed, CountChanges, 1);
    for (const IndicatorInfo& indicator : kIndicators) ::RemoveWindowSubclass(dlg.GetDlgItem(indicator.controlId), CountChanges, 1);
    dlg.OnStop();
  });
}

// The clicks a button is sent.
LRESULT CALLBACK CountClicks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR counter) {
  if (message == BM_CLICK) ++*reinterpret_cast<int*>(counter);
  return ::DefSubclassProc(window, message, wParam, lParam);
}

// The keys pressed in order and let go in the reverse, as a user's keyboard sends them.
void PressKeys(std::span<const WORD> keys) {
  std::vector<INPUT> inputs;
  const auto key = [&inputs](WORD virtualKey, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  for (const WORD down : keys) key(down, 0);
  for (auto up = keys.rbegin(); up != keys.rend(); ++up) key(*up, KEYEVENTF_KEYUP);
  ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

// The dialog's loop for a while: each message first looked at and left (as a
// loop that peeks does), then taken.
void TakeMessages(HWND dlg, DWORD forMs) {
  const ULONGLONG end = ::GetTickCount64() + forMs;
  while (::GetTickCount64() < end) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!::IsDialogMessageW(dlg, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    ::Sleep(5);
  }
}

// Keys from the keyboard, with the focus on a control: one press of F5 is
// one click of RUN, of Shift+F5 one of STOP, whether the key is looked at
// before it is taken or let go after; other keys click neither.
TEST(BrindelDlgKeys, EachPressOfAWindowKeyClicksItsButtonOnce) {
  RunInWindow([](DialogUnderTest& dlg) {
    char code = 'E';
    AnswerWith(dlg, code);
    ::ShowWindow(dlg.Hwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(dlg.Hwnd());
    ::SetFocus(dlg.GetDlgItem(IDOK));
    int runs = 0;
    int stops = 0;
    ::SetWindowSubclass(dlg.GetDlgItem(IDC_RUN), CountClicks, 1, reinterpret_cast<DWORD_PTR>(&runs));
    ::SetWindowSubclass(dlg.GetDlgItem(IDC_STOP), CountClicks, 1, reinterpret_cast<DWORD_PTR>(&stops));
    const struct {
      const char* what;
      std::vector<WORD> keys;
      int runs;
      int stops;
    } presses[] = {
        {"F5", {VK_F5}, 1, 0},
        {"Shift+F5", {VK_SHIFT, VK_F5}, 0, 1},
        {"F6", {VK_F6}, 0, 0},
        {"Ctrl+F5", {VK_CONTROL, VK_F5}, 0, 0},
    };
    for (const auto& press : presses) {
      runs = stops = 0;
      PressKeys(press.keys);
      TakeMessages(dlg.Hwnd(), 300);
      EXPECT_EQ(runs, press.runs) << press.what;
      EXPECT_EQ(stops, press.stops) << press.what;
    }
    ::RemoveWindowSubclass(dlg.GetDlgItem(IDC_RUN), CountClicks, 1);
    ::RemoveWindowSubclass(dlg.GetDlgItem(IDC_STOP), CountClicks, 1);
    dlg.OnStop();
  });
}

// The menu as the dialog builds it, read when it opens (in this process:
// Wine keeps a menu's items where another process cannot read them).
thread_local std::vector<std::wstring>* g_menuTexts = nullptr;

LRESULT CALLBACK ReadMenuWhenItOpens(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_INITMENUPOPUP && g_menuTexts != nullptr) {
    auto* menu = reinterpret_cast<HMENU>(call->wParam);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      std::array<wchar_t, 128> text{};
      ::GetMenuStringW(menu, static_cast<UINT>(i), text.data(), static_cast<int>(text.size()), MF_BYPOSITION);
      g_menuTexts->push_back(text.data());
    }
    ::PostMessageW(call->hwnd, WM_CANCELMODE, 0, 0);  // ends the menu's loop
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(BrindelDlgMenu, TheMenuNamesThePortAndTheButtonsTellTheirKeys) {
  RunInWindow([](DialogUnderTest& dlg) {
    for (const auto& [index, port] : {std::pair{3, L"COM4"}, std::pair{4, L"COM5"}}) {
      ::SendMessageW(dlg.m_comboPort, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      ::SendMessageW(dlg.Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(dlg.m_comboPort));
      std::vector<std::wstring> texts;
      g_menuTexts = &texts;
      HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &ReadMenuWhenItOpens, nullptr, ::GetCurrentThreadId());
      dlg.OnContextMenu({100, 100});
      ::UnhookWindowsHookEx(hook);
      g_menuTexts = nullptr;
      const std::vector<std::wstring> expected = {L"Run\tF5", L"Stop\tShift+F5", L"", L"Timeline and checks\u2026\tF7",
                                                  L"Save the session\u2026", L"",
                                                  std::wstring(L"Program the board on ") + port + L"\u2026",
                                                  std::wstring(L"Program the board on ") + port + L" with a file\u2026",
                                                  L"Try a firmware on the simulated board\u2026",
                                                  L"", L"About Brindel\u2026"};
      EXPECT_EQ(texts, expected) << index;
    }
    EXPECT_EQ(dlg.RunHelpText(), "Starts polling (F5)");
    EXPECT_EQ(dlg.StopHelpText(), "Stops polling (Shift+F5)");
  });
}

// The menu's "Try a firmware on the simulated board": a cancelled choice
// changes nothing; a file chosen runs on the chip, which the caption names
// and whose LEDs the panel beside the window shows, all dark until RUN.
TEST(BrindelDlgMenu, TryingAFirmwareOnTheSimulatedBoardShowsItsChipBesideTheWindow) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "brindel-menu-loop.hex";
  std::ofstream(file) << ":02000000FFCF30\n:00000001FF\n";  // rjmp .-2
  RunInWindow([&file](DialogUnderTest& dlg) {
    std::optional<std::filesystem::path> chosen;
    int asked = 0;
    dlg.SetFirmwareFileChooser([&] {
      ++asked;
      return chosen;
    });
    const auto pick = [&] {
      ::SendMessageW(dlg.Hwnd(), WM_COMMAND, static_cast<WPARAM>(brindel::MenuCommand::TrySimulatedBoard), 0);
    };
    pick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dlg.SimulatedChipPanel(), nullptr) << "a cancelled choice started a chip";
    chosen = file;
    pick();
    ASSERT_NE(dlg.SimulatedChipPanel(), nullptr);
    std::array<wchar_t, 256> caption{};
    ::GetWindowTextW(dlg.Hwnd(), caption.data(), static_cast<int>(caption.size()));
    EXPECT_EQ(std::wstring(caption.data()), L"Brindel \u2014 simulated ATmega328P running brindel-menu-loop.hex");
    const std::array<std::string, 5> dark = {"D8 red: dark", "D9 amber: dark", "D10 green: dark", "D11 walk: dark",
                                             "D12 don't walk: dark"};
    EXPECT_EQ(dlg.SimulatedChipPanel()->LedTexts(), dark);
    EXPECT_EQ(dlg.SimulatedChipPanel()->Warning(), "") << "silence is told only while polling";
    // Beside the window, right of it where the screen has room, and it
    // follows the window at once when it moves, before the panel's next look.
    for (const POINT at : {POINT{0, 0}, POINT{40, 30}}) {
      ::SetWindowPos(dlg.Hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      RECT main{};
      RECT panel{};
      ::GetWindowRect(dlg.Hwnd(), &main);
      ::GetWindowRect(dlg.SimulatedChipPanel()->Hwnd(), &panel);
      EXPECT_GE(panel.left, main.right) << at.x;
      EXPECT_EQ(panel.top, main.top) << at.x;
    }
    // Where it has none, left of the window.
    const int screenRight = ::GetSystemMetrics(SM_CXSCREEN);
    RECT main{};
    ::GetWindowRect(dlg.Hwnd(), &main);
    ::SetWindowPos(dlg.Hwnd(), nullptr, screenRight - (main.right - main.left), 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(dlg.Hwnd(), &main);
    RECT panel{};
    ::GetWindowRect(dlg.SimulatedChipPanel()->Hwnd(), &panel);
    EXPECT_LE(panel.right, main.left);
  });
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace brindel::win32
