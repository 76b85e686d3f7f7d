// Looks at and drives a running brindel.exe from outside, as a user would:
// run under the same Wine session by the window test.
//   window_probe wait            waits for the window, prints its frame, client size and caption
//   window_probe state           prints "status=<text>" and "shown=<IDs of visible pictures>"
//   window_probe click ID        clicks a button (posted, so a box it opens cannot block us)
//   window_probe slider N        moves the speed slider
//   window_probe select N        picks item N of the port list
//   window_probe choose TEXT     picks the port list's item that starts with TEXT
//   window_probe drop | undrop   drops the port list down (the window refreshes it) or closes it
//   window_probe items           prints "item=<text>" per item of the port list, the
//                                selection, and the widths of the box and its dropped list
//   window_probe port-box        prints the closed box's text as screen readers read it,
//                                the place of its field and the columns of that field
//                                that the drawn text takes ("ink=<first>,<last>")
//   window_probe status-lines TEXT  shows TEXT in the status line (as the window's
//                                own texts are set) and prints how many lines of text
//                                the screen shows there, the columns and rows they take
//                                and the control's size
//   window_probe key enter|esc   presses the key in the window
//   window_probe box             prints the "Com Error" box's owner and text, and
//                                whether the window takes input meanwhile
//   window_probe box-ok          presses the box's OK
//   window_probe detached EXE ARG  starts EXE ARG with no console and no standard
//                                handles, prints the text of the box it shows,
//                                closes the box and prints the exit status
//   window_probe focus           prints whether the window is in front and which
//                                control has the keyboard focus
//   window_probe type esc        presses Esc on the keyboard (to whatever has the focus)
//   window_probe layout          prints the window's DPI, client size and each
//                                indicator's place and size in the client area
//   window_probe pictures EXE    compares what the screen shows of each visible
//                                indicator with its bitmap in EXE at the window's
//                                DPI (96: the original, 192: the double-size drawing)
//   window_probe capture FILE [frame]  writes the client area (or the whole
//                                window) as seen on the screen to a BMP
//   window_probe names           prints each indicator's accessible name
//   window_probe rclick          right-clicks the window's picture
//   window_probe keys NAME       presses f5, shift+f5, f7, shift+f10 or apps on the keyboard
//   window_probe menu            prints "open=1" while a context menu is open, and
//                                "item=<text>" per entry where its items can be read
//   window_probe menu-pick N     picks the open menu's Nth entry (from 0, separators
//                                not counted) by keyboard
//   window_probe progress        prints the progress window's texts, bar, owner, and
//                                whether the main window takes input meanwhile
//   window_probe progress-button presses the progress window's button
//   window_probe open-file PATH  types PATH into the Open dialog of "Program the
//                                board with a file" and presses Open
//   window_probe save-as TITLE PATH  types PATH into the file chooser titled TITLE
//                                and presses Save
//   window_probe timeline        prints the timeline window's client size and its frame on the screen
//   window_probe timeline-close  closes the timeline window as its title bar's X does
//   window_probe timeline-button TEXT  clicks the timeline window's button whose label starts with TEXT
//   window_probe question        prints the text of the box asked before programming
//   window_probe answer ok|cancel  answers it
//   window_probe about           prints the About box's text, its folder line's text,
//                                "folder_lines=<n>" (how many lines the folder's box
//                                holds in its font: 1 when it cannot break) and
//                                "folder_whole=<0|1>" (the whole path fits, so no
//                                ellipsis is drawn), and closes it
//   window_probe watch MS        for MS milliseconds, prints a line per change of what the
//                                window shows ("at=<ms> status=<text> shown=<IDs>", once
//                                two looks in a row agree), and
//                                "described=<text>" per change of its accessible
//                                description where the accessibility runtime gives it
// Exit status 0 on success, 1 when the window is not there, 2 on bad usage.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_template.h"
#include "dib32.h"
#include "resource_ids.h"

namespace {

constexpr int kWaitMs = 20000;

// The main window under either of its captions. (By caption: a walk over
// every top-level window with EnumWindows made the wait time out under Wine
// just after another Brindel had ended.)
// A caption of another kind (a simulated chip's names its file) comes in
// BRINDEL_PROBE_CAPTION.
HWND FindBrindel() {
  for (const wchar_t* caption : {L"Brindel", L"Brindel \u2014 demo board"}) {
    if (HWND window = ::FindWindowW(L"#32770", caption)) return window;
  }
  std::array<wchar_t, 512> given{};
  if (::GetEnvironmentVariableW(L"BRINDEL_PROBE_CAPTION", given.data(), static_cast<DWORD>(given.size())) > 0) {
    return ::FindWindowW(L"#32770", given.data());
  }
  return nullptr;
}


std::string Utf8(const std::wstring& wide) {
  std::array<char, 1024> utf8{};
  ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8.data();
}

// A window's caption as UTF-8.
std::string Caption(HWND window) {
  std::array<wchar_t, 256> text{};
  ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return Utf8(text.data());
}

HWND WaitForBrindel() {
  for (int waited = 0; waited < kWaitMs; waited += 50) {
    HWND dlg = FindBrindel();
    if (dlg != nullptr && ::IsWindowVisible(dlg)) return dlg;
    ::Sleep(50);
  }
  return nullptr;
}

std::string ControlText(HWND dlg, int id) {
  std::array<wchar_t, 2048> text{};
  ::GetDlgItemTextW(dlg, id, text.data(), static_cast<int>(text.size()));
  return Utf8(text.data());
}

// The simulated chip's panel beside the main window, if there is one.
HWND FindChipPanel() { return ::FindWindowW(L"BrindelSimulatedChip", nullptr); }

// Its static texts in order: the file, the five LED rows, the warning.
std::vector<std::string> ChipPanelTexts(HWND panel) {
  std::vector<std::string> texts;
  for (HWND child = ::GetWindow(panel, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    texts.push_back(Caption(child));
  }
  return texts;
}

// The panel's LEDs as lit (1) or dark (0), red to don't walk: "10001".
std::string ChipLeds(HWND panel) {
  const std::vector<std::string> texts = ChipPanelTexts(panel);
  std::string lit;
  for (std::size_t i = 1; i < texts.size() && i <= 5; ++i) {
    const std::string_view kLit = ": lit";
    lit += texts[i].size() >= kLit.size() && texts[i].compare(texts[i].size() - kLit.size(), kLit.size(), kLit) == 0 ? '1' : '0';
  }
  return lit;
}

int PrintChipPanel() {
  HWND panel = FindChipPanel();
  if (panel == nullptr) return 1;
  const std::vector<std::string> texts = ChipPanelTexts(panel);
  if (texts.size() != 7) return 1;
  RECT frame{};
  ::GetWindowRect(panel, &frame);
  std::printf("file=%s\nleds=%s\nwarning=%s\ncaption=%s\nframe=%ld,%ld,%ld,%ld\n", texts[0].c_str(),
              ChipLeds(panel).c_str(), texts[6].c_str(), Caption(panel).c_str(), frame.left, frame.top,
              frame.right - frame.left, frame.bottom - frame.top);
  for (std::size_t i = 1; i <= 5; ++i) std::printf("led.%zu=%s\n", i - 1, texts[i].c_str());
  return 0;
}

int PrintWindow(HWND dlg) {
  RECT frame{};
  RECT client{};
  ::GetWindowRect(dlg, &frame);
  ::GetClientRect(dlg, &client);
  std::printf("frame=%ld,%ld,%ld,%ld\nclient=%ldx%ld\ncaption=%s\n", frame.left, frame.top,
              frame.right - frame.left, frame.bottom - frame.top, client.right, client.bottom, Caption(dlg).c_str());
  return 0;
}

int PrintState(HWND dlg) {
  std::printf("status=%s\nshown=", ControlText(dlg, brindel::IDC_STATUS).c_str());
  const char* separator = "";
  for (const brindel::IndicatorInfo& indicator : brindel::kIndicators) {
    if (::IsWindowVisible(::GetDlgItem(dlg, indicator.controlId))) {
      std::printf("%s%d", separator, indicator.controlId);
      separator = ",";
    }
  }
  const auto speed = ::SendDlgItemMessageW(dlg, brindel::IDC_SPEED, TBM_GETPOS, 0, 0);
  const auto port = ::SendDlgItemMessageW(dlg, brindel::IDC_PORT, CB_GETCURSEL, 0, 0);
  std::printf("\nspeed=%d\nport=%d\n", static_cast<int>(speed), static_cast<int>(port));
  return 0;
}

int PrintPortList(HWND dlg) {
  HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
  const auto count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (WPARAM index = 0; static_cast<LRESULT>(index) < count; ++index) {
    std::array<wchar_t, 512> text{};
    if (::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) < static_cast<LRESULT>(text.size())) {
      ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    }
    std::printf("item=%s\n", Utf8(text.data()).c_str());
  }
  RECT box{};
  ::GetWindowRect(combo, &box);
  std::printf("selected=%d\nbox=%ld\ndropped=%d\n", static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)),
              box.right - box.left, static_cast<int>(::SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0)));
  return 0;
}

int PressKey(HWND dlg, const std::string& key) {
  const WPARAM vk = key == "enter" ? VK_RETURN : key == "esc" ? VK_ESCAPE : 0;
  if (vk == 0) return 2;
  // The key goes where the user's would: the control with the focus.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND target = dlg;
  if (::GetGUIThreadInfo(::GetWindowThreadProcessId(dlg, nullptr), &info) && info.hwndFocus != nullptr) {
    target = info.hwndFocus;
  }
  ::PostMessageW(target, WM_KEYDOWN, vk, 1);
  ::PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
  return 0;
}

HWND FindErrorBox() { return ::FindWindowW(L"#32770", L"Com Error"); }

int PrintBox(HWND dlg) {
  HWND box = FindErrorBox();
  if (box == nullptr) return 1;
  std::string text = ControlText(box, 0xFFFF);  // a message box's text control
  for (char& c : text) {
    if (c == '\n') c = '|';
    if (c == '\r') c = ' ';
  }
  std::printf("owner=%d\ntext=%s\nwindow_enabled=%d\n", ::GetWindow(box, GW_OWNER) != nullptr ? 1 : 0, text.c_str(),
              ::IsWindowEnabled(dlg) ? 1 : 0);
  return 0;
}


HWND FocusOf(HWND dlg) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dlg, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

int PrintFocus(HWND dlg) {
  HWND focus = FocusOf(dlg);
  const bool inWindow = focus != nullptr && (focus == dlg || ::IsChild(dlg, focus));
  std::printf("foreground=%d\nfocus_in_window=%d\nfocus_id=%d\n", ::GetForegroundWindow() == dlg ? 1 : 0,
              inWindow ? 1 : 0, inWindow && focus != dlg ? ::GetDlgCtrlID(focus) : 0);
  return 0;
}

int TypeKey(const std::string& key) {
  const WORD vk = key == "esc" ? VK_ESCAPE : key == "enter" ? VK_RETURN : 0;
  if (vk == 0) return 2;
  std::array<INPUT, 2> inputs{};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = vk;
  inputs[1] = inputs[0];
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size() ? 0 : 1;
}

RECT ClientRectOf(HWND dlg, HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

int PrintLayout(HWND dlg) {
  RECT client{};
  ::GetClientRect(dlg, &client);
  std::printf("dpi=%u\nclient=%ldx%ld\n", ::GetDpiForWindow(dlg), client.right, client.bottom);
  for (const brindel::IndicatorInfo& indicator : brindel::kIndicators) {
    const RECT r = ClientRectOf(dlg, ::GetDlgItem(dlg, indicator.controlId));
    std::printf("rect.%d=%ld,%ld,%ld,%ld\n", indicator.controlId, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  return 0;
}

// 32-bit pixels, top row first, 0x00RRGGBB.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> data;
  [[nodiscard]] std::uint32_t At(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

Pixels ReadPixels(HDC source, int x, int y, int width, int height) {
  Pixels pixels{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  const BITMAPINFO info = brindel::test::TopDownRgb32(width, height);
  void* bits = nullptr;
  HBITMAP canvas = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = ::CreateCompatibleDC(source);
  HGDIOBJ previous = ::SelectObject(memory, canvas);
  ::BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  ::GdiFlush();
  std::copy_n(static_cast<const std::uint32_t*>(bits), pixels.data.size(), pixels.data.begin());
  ::SelectObject(memory, previous);
  ::DeleteDC(memory);
  ::DeleteObject(canvas);
  return pixels;
}

// The client area (or the whole window) as it is on the screen.
Pixels ReadClient(HWND dlg, bool frame = false) {
  RECT area{};
  ::GetClientRect(dlg, &area);
  ::MapWindowPoints(dlg, nullptr, reinterpret_cast<POINT*>(&area), 2);
  if (frame) ::GetWindowRect(dlg, &area);
  HDC screen = ::GetDC(nullptr);
  Pixels pixels = ReadPixels(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

Pixels ReadBitmap(HMODULE module, int id) {
  HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return {};
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  HDC memory = ::CreateCompatibleDC(nullptr);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  Pixels pixels = ReadPixels(memory, 0, 0, info.bmWidth, info.bmHeight);
  ::SelectObject(memory, previous);
  ::DeleteDC(memory);
  ::DeleteObject(bitmap);
  return pixels;
}

// Each visible indicator, where no picture above it covers it, against its
// bitmap pixel for pixel.
int ComparePictures(HWND dlg, const char* exe) {
  const std::wstring path(exe, exe + std::strlen(exe));
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fprintf(stderr, "window_probe: cannot load %s: error %lu\n", exe, ::GetLastError());
    return 1;
  }
  const UINT dpi = ::GetDpiForWindow(dlg);
  std::printf("dpi=%u\n", dpi);
  if (dpi != 96 && dpi != 192) {
    ::FreeLibrary(module);
    return 0;
  }
  const int idOffset = dpi == 192 ? 1000 : 0;  // the double-size drawings
  const Pixels shown = ReadClient(dlg);
  std::vector<RECT> above;  // visible pictures earlier in the template
  for (const brindel::ControlTemplate& row : brindel::kBrindelDialogControls) {
    if (row.kind != brindel::ControlKind::Picture || row.id == brindel::IDC_STATIC) continue;
    HWND picture = ::GetDlgItem(dlg, row.id);
    if (!::IsWindowVisible(picture)) continue;
    const RECT r = ClientRectOf(dlg, picture);
    const Pixels bitmap = ReadBitmap(module, row.bitmapId + idOffset);
    int compared = 0;
    int differing = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const POINT p{x, y};
        bool covered = false;
        for (const RECT& a : above) covered = covered || ::PtInRect(&a, p);
        if (covered || x >= shown.width || y >= shown.height) continue;
        const int bx = x - r.left;
        const int by = y - r.top;
        ++compared;
        if (bx >= bitmap.width || by >= bitmap.height || shown.At(x, y) != bitmap.At(bx, by)) ++differing;
      }
    }
    std::printf("picture=%d differing=%d compared=%d area=%ld\n", row.id, differing, compared,
                (r.right - r.left) * (r.bottom - r.top));
    above.push_back(r);
  }
  ::FreeLibrary(module);
  return 0;
}

// The commonest colour of the pixels: the ground that text is drawn on.
std::uint32_t Ground(const Pixels& pixels) {
  std::map<std::uint32_t, int> counts;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) ++counts[pixels.At(x, y)];
  }
  const auto commonest = [](const auto& a, const auto& b) { return a.second < b.second; };
  return std::max_element(counts.begin(), counts.end(), commonest)->first;
}

// The closed port box: its text as screen readers read it (the window text,
// which Wine's accessibility runtime gives from outside too), the place of
// its field (the box less its button and edges) on the screen, and the first
// and last columns of that field whose pixels differ from the field's ground
// (its commonest colour).
int PrintPortBox(HWND dlg) {
  HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
  std::array<wchar_t, 512> text{};
  // Sent, as screen readers ask: GetWindowText reads no other program's control.
  ::SendMessageW(combo, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  RECT field{};
  ::GetClientRect(combo, &field);
  const int edge = 2 * ::GetSystemMetrics(SM_CXEDGE);
  ::InflateRect(&field, -edge, -edge);
  field.right -= ::GetSystemMetrics(SM_CXVSCROLL);
  ::MapWindowPoints(combo, nullptr, reinterpret_cast<POINT*>(&field), 2);
  HDC screen = ::GetDC(nullptr);
  const Pixels pixels = ReadPixels(screen, field.left, field.top, field.right - field.left, field.bottom - field.top);
  ::ReleaseDC(nullptr, screen);
  const std::uint32_t ground = Ground(pixels);
  int first = -1;
  int last = -1;
  for (int x = 0; x < pixels.width; ++x) {
    for (int y = 0; y < pixels.height; ++y) {
      if (pixels.At(x, y) == ground) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  }
  std::printf("text=%s\nfield=%ld,%ld,%ld,%ld\nink=%d,%d\n", Utf8(text.data()).c_str(), field.left, field.top,
              field.right - field.left, field.bottom - field.top, first, last);
  return 0;
}

// The status line with this text as the screen shows it: the lines of text
// (runs of rows with ink, apart by rows without), and the last column and row
// with ink, against the control's client size.
int PrintStatusLines(HWND dlg, const char* utf8) {
  HWND status = ::GetDlgItem(dlg, brindel::IDC_STATUS);
  std::array<wchar_t, 256> text{};
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), static_cast<int>(text.size()) - 1);
  ::SendMessageW(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
  ::RedrawWindow(status, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ::Sleep(200);  // let the paint land
  RECT client{};
  ::GetClientRect(status, &client);
  RECT place = client;
  ::MapWindowPoints(status, nullptr, reinterpret_cast<POINT*>(&place), 2);
  HDC screen = ::GetDC(nullptr);
  const Pixels pixels = ReadPixels(screen, place.left, place.top, client.right, client.bottom);
  ::ReleaseDC(nullptr, screen);
  const std::uint32_t ground = Ground(pixels);
  int lines = 0;
  int right = -1;
  int bottom = -1;
  bool inLine = false;
  for (int y = 0; y < pixels.height; ++y) {
    bool ink = false;
    for (int x = 0; x < pixels.width; ++x) {
      if (pixels.At(x, y) == ground) continue;
      ink = true;
      right = std::max(right, x);
    }
    if (ink) bottom = y;
    if (ink && !inLine) ++lines;
    inLine = ink;
  }
  std::printf("lines=%d\nright=%d\nbottom=%d\nsize=%ldx%ld\n", lines, right, bottom, client.right, client.bottom);
  return 0;
}

int Capture(HWND dlg, const char* file, bool frame) {
  const Pixels pixels = ReadClient(dlg, frame);
  BITMAPFILEHEADER header{};
  const BITMAPINFOHEADER info = brindel::test::TopDownRgb32(pixels.width, pixels.height).bmiHeader;
  const auto bytes = static_cast<DWORD>(pixels.data.size() * sizeof(std::uint32_t));
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + bytes;
  std::FILE* out = std::fopen(file, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "window_probe: cannot write %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  std::fwrite(&header, sizeof header, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::fwrite(pixels.data.data(), 1, bytes, out);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "window_probe: cannot write %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  return 0;
}

// Each picture's name as screen readers take it: the window text, read from
// outside the program as they read it (Wine's accessibility runtime gives
// out-of-process objects no names).
int PrintNames(HWND dlg) {
  for (const brindel::IndicatorInfo& indicator : brindel::kIndicators) {
    std::array<char, 128> name{};
    ::GetWindowTextA(::GetDlgItem(dlg, indicator.controlId), name.data(), static_cast<int>(name.size()));
    std::printf("name.%d=%s\n", indicator.controlId, name.data());
  }
  return 0;
}

bool PressKeys(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs;
  for (const WORD vk : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    inputs.push_back(input);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *it;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

int Keys(const std::string& name) {
  std::vector<WORD> keys;
  if (name == "f5") keys = {VK_F5};
  if (name == "shift+f5") keys = {VK_SHIFT, VK_F5};
  if (name == "f7") keys = {VK_F7};
  if (name == "shift+f10") keys = {VK_SHIFT, VK_F10};
  if (name == "apps") keys = {VK_APPS};
  if (keys.empty()) return 2;
  return PressKeys(keys) ? 0 : 1;
}

HWND OpenMenu() {
  HWND popup = ::FindWindowW(L"#32768", nullptr);
  return popup != nullptr && ::IsWindowVisible(popup) ? popup : nullptr;
}

// The open popup menu's entries, separators left out; empty where another
// process's menu cannot be read (Wine keeps a menu's items in its process).
std::vector<std::string> MenuEntries() {
  HWND popup = OpenMenu();
  if (popup == nullptr) return {};
  auto* menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
  std::vector<std::string> entries;
  for (int i = 0; menu != nullptr && i < ::GetMenuItemCount(menu); ++i) {
    std::array<wchar_t, 256> text{};
    if (::GetMenuStringW(menu, static_cast<UINT>(i), text.data(), static_cast<int>(text.size()), MF_BYPOSITION) > 0) {
      entries.push_back(Utf8(text.data()));
    }
  }
  return entries;
}

int PrintMenu() {
  if (OpenMenu() == nullptr) return 1;
  const std::vector<std::string> entries = MenuEntries();
  std::printf("open=1\n");
  for (const std::string& entry : entries) std::printf("item=%s\n", entry.c_str());
  return 0;
}

// Picks the open menu's entry at this place (separators not counted) by keyboard.
int PickMenuEntry(int index) {
  if (OpenMenu() == nullptr || index < 0) return 1;
  // The first Down lights the first entry; separators are passed over.
  for (int down = 0; down <= index; ++down) {
    if (!PressKeys({VK_DOWN})) return 1;
    ::Sleep(50);
  }
  return PressKeys({VK_RETURN}) ? 0 : 1;
}

// A visible top-level dialog with this title that has a control of this ID.
// (Every top-level window is enumerated: FindWindowEx's walk from one window
// to the next with the same title does not end under Wine.)
HWND FindDialogWith(const wchar_t* title, int id) {
  struct Search {
    const wchar_t* title;
    int id;
    HWND found;
  } search{title, id, nullptr};
  ::EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        std::array<wchar_t, 64> className{};
        std::array<wchar_t, 128> text{};
        ::GetClassNameW(w, className.data(), static_cast<int>(className.size()));
        ::GetWindowTextW(w, text.data(), static_cast<int>(text.size()));
        if (std::wcscmp(className.data(), L"#32770") == 0 && std::wcscmp(text.data(), s.title) == 0 &&
            ::IsWindowVisible(w) && ::GetDlgItem(w, s.id) != nullptr) {
          s.found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

constexpr int kProgressBarId = 1002;  // the progress window's bar
constexpr int kBoxTextId = 0xFFFF;    // a message box's text

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '|';
    if (c == '\r') c = ' ';
  }
  return text;
}

// A message answered within twenty seconds, or nothing: a program whose window
// stops answering is reported, not waited for.
std::optional<LRESULT> AskWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 20000, &result) == 0) return {};
  return static_cast<LRESULT>(result);
}

std::string TextWithin(HWND dlg, int id) {
  std::array<wchar_t, 2048> text{};
  if (!AskWithin(::GetDlgItem(dlg, id), WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))) return "?";
  return Utf8(text.data());
}

int PrintProgress() {
  HWND window = FindDialogWith(L"Program the board", kProgressBarId);
  if (window == nullptr) return 1;
  HWND bar = ::GetDlgItem(window, kProgressBarId);
  const auto position = AskWithin(bar, PBM_GETPOS, 0, 0);
  const auto range = AskWithin(bar, PBM_GETRANGE, FALSE, 0);
  if (!position || !range) {
    std::fprintf(stderr, "window_probe: the progress window does not answer within 20 s\n");
    return 3;
  }
  HWND owner = ::GetWindow(window, GW_OWNER);
  HWND main = FindBrindel();
  std::printf("doing=%s\nresult=%s\nbutton=%s\nbar=%d/%d\nowner=%s\nmain_enabled=%d\n",
              OneLine(TextWithin(window, 1001)).c_str(), OneLine(TextWithin(window, 1003)).c_str(),
              TextWithin(window, IDCANCEL).c_str(), static_cast<int>(*position), static_cast<int>(*range),
              owner == nullptr ? "none" : owner == main ? "main" : "other",
              main != nullptr && ::IsWindowEnabled(main) ? 1 : 0);
  return 0;
}

int PressProgressButton() {
  HWND window = FindDialogWith(L"Program the board", kProgressBarId);
  if (window == nullptr) return 1;
  ::PostMessageW(::GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
  return 0;
}

std::wstring WideFromUtf8(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// The system's Open or Save dialog with this title: its file-name box is
// cmb13 (explorer style) or edt1 (the older style), both in <dlgs.h>.
int TypeFileName(const std::wstring& title, const std::string& path) {
  constexpr int kFileNameCombo = 0x47C;
  constexpr int kFileNameEdit = 0x480;
  HWND box = FindDialogWith(title.c_str(), IDOK);
  if (box == nullptr) return 1;
  const int id = ::GetDlgItem(box, kFileNameCombo) != nullptr ? kFileNameCombo : kFileNameEdit;
  if (!::SetDlgItemTextW(box, id, WideFromUtf8(path).c_str())) return 1;
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

int OpenFile(const std::string& path) { return TypeFileName(L"Program the board with a file", path); }

// The timeline window: a top-level window of its own class.
HWND FindTimeline() {
  HWND window = ::FindWindowW(L"BrindelTimeline", nullptr);
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

int PrintTimeline() {
  HWND window = FindTimeline();
  if (window == nullptr) return 1;
  RECT client{};
  ::GetClientRect(window, &client);
  RECT frame{};
  ::GetWindowRect(window, &frame);
  std::printf("client=%ldx%ld\nframe=%ld,%ld,%ld,%ld\n", client.right, client.bottom, frame.left, frame.top,
              frame.right - frame.left, frame.bottom - frame.top);
  return 0;
}

// Its button whose text starts with this (an ASCII start, whatever the code
// page the command line comes in), clicked; posted, as the chooser it opens
// would block us.
int PressTimelineButton(const std::string& text) {
  HWND window = FindTimeline();
  if (window == nullptr) return 1;
  struct Search {
    std::wstring text;
    HWND found;
  } search{WideFromUtf8(text), nullptr};
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        std::array<wchar_t, 128> label{};
        ::GetWindowTextW(child, label.data(), static_cast<int>(label.size()));
        if (std::wstring_view(label.data()).starts_with(s.text)) {
          s.found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return 1;
  ::PostMessageW(search.found, BM_CLICK, 0, 0);
  return 0;
}

int Question(const std::string& answer) {
  HWND box = FindDialogWith(L"Program the board", kBoxTextId);
  if (box == nullptr) return 1;
  if (answer.empty()) {
    std::printf("text=%s\n", OneLine(ControlText(box, kBoxTextId)).c_str());
    return 0;
  }
  ::PostMessageW(box, WM_COMMAND, answer == "ok" ? IDOK : IDCANCEL, 0);
  return 0;
}

// How the About box draws its folder line: the lines its box holds in its
// font, and whether the whole path fits its width.
struct FolderLine {
  int lines = 0;
  bool whole = false;
};
FolderLine MeasureFolderLine(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  RECT client{};
  ::GetClientRect(control, &client);
  const LONG style = ::GetWindowLongW(control, GWL_STYLE);
  // A static with an ellipsis style draws one line whatever its height;
  // any other breaks its text into as many lines as it needs at its width.
  int lines = 1;
  if ((style & SS_ELLIPSISMASK) == 0) {
    RECT wrapped{0, 0, client.right, 0};
    ::DrawTextW(dc, text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    lines = static_cast<int>(wrapped.bottom / std::max<LONG>(1, metrics.tmHeight));
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return {lines, extent.cx <= client.right};
}

int About() {
  HWND box = FindDialogWith(L"About Brindel", kBoxTextId);
  if (box == nullptr) return 1;
  constexpr int kFolderId = 1001;
  const FolderLine folder = MeasureFolderLine(::GetDlgItem(box, kFolderId));
  std::printf("text=%s\nowner=%d\nfolder=%s\nfolder_lines=%d\nfolder_whole=%d\n",
              OneLine(ControlText(box, kBoxTextId)).c_str(), ::GetWindow(box, GW_OWNER) == FindBrindel() ? 1 : 0,
              ControlText(box, kFolderId).c_str(), folder.lines, folder.whole ? 1 : 0);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

std::string ShownIds(HWND dlg) {
  std::string shown;
  for (const brindel::IndicatorInfo& indicator : brindel::kIndicators) {
    if (::IsWindowVisible(::GetDlgItem(dlg, indicator.controlId))) {
      if (!shown.empty()) shown += ',';
      shown += std::to_string(indicator.controlId);
    }
  }
  return shown;
}

struct ReleaseObject {
  void operator()(IUnknown* object) const noexcept { object->Release(); }
};
struct FreeText {
  void operator()(wchar_t* text) const noexcept { ::SysFreeString(text); }
};
struct Unhook {
  void operator()(HWINEVENTHOOK__* hook) const noexcept { ::UnhookWinEvent(hook); }
};

// The window's accessible description, as a screen reader reads it; empty
// where the runtime gives none from outside the program (Wine).
std::string Description(HWND dlg) {
  void* found = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(dlg, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, &found)) ||
      found == nullptr) {
    return {};
  }
  const std::unique_ptr<IAccessible, ReleaseObject> object(static_cast<IAccessible*>(found));
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (FAILED(object->get_accDescription(self, &text)) || text == nullptr) return {};
  const std::unique_ptr<wchar_t, FreeText> owned(text);
  std::array<char, 512> utf8{};
  ::WideCharToMultiByte(CP_UTF8, 0, owned.get(), -1, utf8.data(), static_cast<int>(utf8.size()) - 1, nullptr,
                        nullptr);
  return utf8.data();
}

// Set by the hook below: the window told screen readers its description changed.
bool g_describedChanged = false;

void CALLBACK OnDescriptionChange(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  g_describedChanged = true;
}

// One probe that watches the whole time, rather than one started per look,
// so that no phase goes by between two looks even on a busy machine: the
// pictures are read every few milliseconds, and at once when the window tells
// screen readers of a new description. A look may catch the window halfway
// through a change: a change counts once two looks in a row agree.
int Watch(HWND dlg, int milliseconds) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  DWORD process = 0;
  ::GetWindowThreadProcessId(dlg, &process);
  const std::unique_ptr<HWINEVENTHOOK__, Unhook> hook(
      ::SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr, OnDescriptionChange,
                        process, 0, WINEVENT_OUTOFCONTEXT));
  const ULONGLONG start = ::GetTickCount64();
  std::string last;
  std::string previous;
  std::string lastDescribed;
  int events = 0;
  for (ULONGLONG now = start; now - start < static_cast<ULONGLONG>(milliseconds); now = ::GetTickCount64()) {
    if (::IsWindow(dlg) == FALSE) break;
    std::string look = "status=" + ControlText(dlg, brindel::IDC_STATUS) + " shown=" + ShownIds(dlg);
    // And a simulated chip's LEDs, when its panel is there.
    if (HWND panel = FindChipPanel()) look += " leds=" + ChipLeds(panel);
    if (look == previous && look != last) {
      std::printf("at=%llu %s\n", now - start, look.c_str());
      last = look;
    }
    previous = look;
    if (g_describedChanged) {
      g_describedChanged = false;
      ++events;
      const std::string described = Description(dlg);
      if (!described.empty() && described != lastDescribed) {
        std::printf("at=%llu described=%s\n", now - start, described.c_str());
        lastDescribed = described;
      }
    }
    // The hook's message ends the wait early.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
  std::printf("description_events=%d\n", events);
  if (SUCCEEDED(com)) ::CoUninitialize();
  return 0;
}
}  // namespace

// As Explorer or a shortcut starts a window program: nothing to print to.
int RunDetached(const char* exe, const char* arg) {
  std::string commandLine = std::string("\"") + exe + "\" " + arg;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three left null
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
    return 1;
  }
  HWND box = nullptr;
  for (int waited = 0; box == nullptr && waited < kWaitMs; waited += 50) {
    box = ::FindWindowW(L"#32770", L"Brindel");
    if (box == nullptr) ::Sleep(50);
  }
  if (box != nullptr) {
    std::string text = ControlText(box, 0xFFFF);
    for (char& c : text) {
      if (c == '\n') c = '|';
      if (c == '\r') c = ' ';
    }
    std::printf("box=%s\n", text.c_str());
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  ::WaitForSingleObject(process.hProcess, kWaitMs);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::printf("exit=%lu\n", status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  // Places and sizes in the window's own pixels, at any DPI.
  ::SetProcessDPIAware();
  const std::string command = argv[1];
  if (command == "detached" && argc == 4) return RunDetached(argv[2], argv[3]);
  // These need no main window: --program-board shows the progress window alone.
  if (command == "keys" && argc == 3) return Keys(argv[2]);
  if (command == "menu") return PrintMenu();
  if (command == "menu-pick" && argc == 3) return PickMenuEntry(std::atoi(argv[2]));
  if (command == "progress") return PrintProgress();
  if (command == "progress-button") return PressProgressButton();
  if (command == "open-file" && argc == 3) return OpenFile(argv[2]);
  if (command == "save-as" && argc == 4) return TypeFileName(WideFromUtf8(argv[2]), argv[3]);
  if (command == "timeline") return PrintTimeline();
  if (command == "timeline-close") {
    HWND window = FindTimeline();
    return window != nullptr && ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
  }
  if (command == "timeline-button" && argc == 3) return PressTimelineButton(argv[2]);
  if (command == "question") return Question("");
  if (command == "answer" && argc == 3) return Question(argv[2]);
  if (command == "about") return About();
  if (command == "chip") return PrintChipPanel();
  HWND dlg = command == "wait" ? WaitForBrindel() : FindBrindel();
  if (dlg == nullptr) {
    std::fprintf(stderr, "window_probe: no Brindel window\n");
    return 1;
  }
  if (command == "wait") return PrintWindow(dlg);
  if (command == "state") return PrintState(dlg);
  if (command == "click" && argc == 3) {
    ::PostMessageW(::GetDlgItem(dlg, std::atoi(argv[2])), BM_CLICK, 0, 0);
    return 0;
  }
  if (command == "slider" && argc == 3) {
    ::SendDlgItemMessageW(dlg, brindel::IDC_SPEED, TBM_SETPOS, TRUE, std::atoi(argv[2]));
    return 0;
  }
  if (command == "select" && argc == 3) {
    // As a user's pick does: the list changes, then tells the dialog.
    HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[2])), 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(brindel::IDC_PORT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return 0;
  }
  if (command == "choose" && argc == 3) {
    HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
    std::array<wchar_t, 256> wanted{};
    ::MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, wanted.data(), static_cast<int>(wanted.size()) - 1);
    const auto index = ::SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.data()));
    if (index == CB_ERR) return 1;
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(brindel::IDC_PORT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return 0;
  }
  if ((command == "drop" || command == "undrop") && argc == 2) {
    // As a click on the box does: the list tells the dialog it drops down.
    ::SendDlgItemMessageW(dlg, brindel::IDC_PORT, CB_SHOWDROPDOWN, command == "drop" ? TRUE : FALSE, 0);
    return 0;
  }
  if (command == "items") return PrintPortList(dlg);
  if (command == "port-box") return PrintPortBox(dlg);
  if (command == "status-lines" && argc == 3) return PrintStatusLines(dlg, argv[2]);
  if (command == "key" && argc == 3) return PressKey(dlg, argv[2]);
  if (command == "box") return PrintBox(dlg);
  if (command == "focus") return PrintFocus(dlg);
  if (command == "type" && argc == 3) return TypeKey(argv[2]);
  if (command == "layout") return PrintLayout(dlg);
  if (command == "pictures" && argc == 3) return ComparePictures(dlg, argv[2]);
  if (command == "capture" && (argc == 3 || argc == 4)) {
    return Capture(dlg, argv[2], argc == 4 && std::string(argv[3]) == "frame");
  }
  if (command == "names") return PrintNames(dlg);
  if (command == "rclick") {
    // Over the signal picture, in client pixels; the system turns the click into the menu.
    const LPARAM at = MAKELPARAM(150, 150);
    ::PostMessageW(dlg, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(dlg, WM_RBUTTONUP, 0, at);
    return 0;
  }
  if (command == "watch" && argc == 3) return Watch(dlg, std::atoi(argv[2]));
  if (command == "box-ok") {
    HWND box = FindErrorBox();
    if (box == nullptr) return 1;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
  }
  return 2;
}
