#include "timeline_window.h"

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>

#include "png_file.h"
#include "threshold_fields.h"
#include "wide_text.h"
#include "window_class.h"
#include "window_menu.h"

namespace brindel::win32 {
namespace {

using platform::Widen;
using timeline::Millis;
using timeline::Row;

constexpr wchar_t kClassName[] = L"BrindelTimeline";

enum ControlId : int {
  kPause = 101,
  kBack,
  kForward,
  kZoomIn,
  kZoomOut,
  kSaveCsv,
  kSavePng,
  kFindings = 110,
  kProfile,
  kTimeScale,
  kFirstThreshold = 120
};

struct ButtonRow {
  ControlId id;
  const wchar_t* text;
};
constexpr ButtonRow kButtons[] = {{kPause, L"Pause"},         {kBack, L"< Back"},  {kForward, L"Forward >"},
                                  {kZoomIn, L"Zoom in"},      {kZoomOut, L"Zoom out"},
                                  {kSaveCsv, L"Save session as CSV\u2026"}, {kSavePng, L"Save timeline as PNG\u2026"}};

// "3.0" for 3000 ms; "off" for a rule left out.
std::wstring SecondsText(Millis ms) {
  if (ms == 0) return L"off";
  wchar_t text[32];
  std::swprintf(text, 32, L"%.1f", static_cast<double>(ms) / 1000.0);
  return text;
}

// What an edit box holds, in seconds: a number from 0 up, or "off" (0);
// nothing for anything else.
std::optional<double> ReadSeconds(HWND box) {
  wchar_t text[64] = {};
  ::GetWindowTextW(box, text, 64);
  const std::wstring value(text);
  if (value == L"off" || value.empty()) return 0.0;
  wchar_t* end = nullptr;
  const double seconds = std::wcstod(text, &end);
  while (end != nullptr && *end == L' ') ++end;
  if (end == text || (end != nullptr && *end != L'\0') || !(seconds >= 0) || seconds > 3600) return std::nullopt;
  return seconds;
}

COLORREF LampColour(int value) {
  switch (static_cast<Lamp>(value)) {
    case Lamp::Green: return RGB(0x1f, 0xa3, 0x3a);
    case Lamp::Amber: return RGB(0xf2, 0xa9, 0x00);
    case Lamp::Red: return RGB(0xd1, 0x24, 0x1c);
    case Lamp::Dark: break;
  }
  return RGB(0x40, 0x40, 0x40);
}

COLORREF PedestrianColour(int value) {
  switch (static_cast<Pedestrian>(value)) {
    case Pedestrian::Walk: return RGB(0xe8, 0xf4, 0xff);
    case Pedestrian::DontWalk: return RGB(0xe0, 0x6a, 0x1c);
    case Pedestrian::Dark: break;
  }
  return RGB(0x40, 0x40, 0x40);
}

COLORREF TextOn(COLORREF fill) {
  const int light = (GetRValue(fill) * 299 + GetGValue(fill) * 587 + GetBValue(fill) * 114) / 1000;
  return light > 150 ? RGB(0, 0, 0) : RGB(0xff, 0xff, 0xff);
}

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter> brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &rect, brush.get());
}

void Frame(HDC dc, const RECT& rect, COLORREF colour, int width) {
  std::unique_ptr<std::remove_pointer_t<HPEN>, GdiObjectDeleter> pen(::CreatePen(PS_SOLID, width, colour));
  const SelectedObject usePen(dc, pen.get());
  const SelectedObject noFill(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour, int width, int style = PS_SOLID) {
  std::unique_ptr<std::remove_pointer_t<HPEN>, GdiObjectDeleter> pen(::CreatePen(style, width, colour));
  const SelectedObject usePen(dc, pen.get());
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

void Text(HDC dc, RECT rect, const std::string& text, COLORREF colour, UINT format) {
  ::SetTextColor(dc, colour);
  std::wstring wide = Widen(text);
  ::DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), &rect, format | DT_NOPREFIX | DT_SINGLELINE);
}

int TextWidth(HDC dc, const std::string& text) {
  const std::wstring wide = Widen(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size);
  return size.cx;
}

RECT Rect(const timeline::Box& box) { return {box.x, box.y, box.x + box.width, box.y + box.height}; }

FontHandle Font(int pixels, int weight = FW_NORMAL) {
  return FontHandle(::CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
}


}  // namespace

CTimelineWindow::CTimelineWindow(timeline::LessonSession& session, HWND owner) : m_session(session) {
  RegisterWindowClassOnce(kClassName);
  m_hWnd = ::CreateWindowExW(0, kClassName, Widen(kTimelineCaption).c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1000, 600, owner,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (m_hWnd == nullptr) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  CreateControls();
  LayOut();
  m_session.SetChanged([this] { Refresh(); });
  Refresh();
}

// The session outlives the window: the main window holds both, this last.
CTimelineWindow::~CTimelineWindow() {
  m_session.SetChanged({});
  if (m_hWnd != nullptr) {
    ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
  }
}

void CTimelineWindow::Show() {
  ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  ::SetForegroundWindow(m_hWnd);
}

void CTimelineWindow::CreateControls() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND control = ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return control;
  };
  for (const ButtonRow& button : kButtons) {
    HWND control = child(L"BUTTON", button.text, WS_TABSTOP | BS_PUSHBUTTON, button.id);
    if (button.id == kPause) m_pause = control;
  }
  m_list = child(L"LISTBOX", L"Findings", WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | WS_BORDER | LBS_NOTIFY, kFindings);
  m_profile = child(L"COMBOBOX", L"Profile", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kProfile);
  for (const auto& profile : checker::kProfiles)
    ::SendMessageW(m_profile, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(profile.title).c_str()));
  ::SendMessageW(m_profile, CB_SETCURSEL, 0, 0);
  m_labels.push_back(child(L"STATIC", L"Time scale", SS_LEFT, -1));
  m_timeScale = child(L"EDIT", L"1.0", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kTimeScale);
  int id = kFirstThreshold;
  for (const timeline::ThresholdField& field : timeline::kThresholdFields) {
    m_labels.push_back(child(L"STATIC", Widen(field.label).c_str(), SS_LEFT, -1));
    m_thresholds.push_back(child(L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, id++));
  }
  wchar_t scale[32];
  std::swprintf(scale, 32, L"%.1f", m_session.Settings().timeScale);
  ::SetWindowTextW(m_timeScale, scale);
  ShowThresholds(m_session.Settings().thresholds);
  ::SendMessageW(m_list, LB_SETHORIZONTALEXTENT, 1600, 0);
}

timeline::TimelineGeometry CTimelineWindow::Geometry() const {
  return timeline::LayOutTimeline(m_canvas.right - m_canvas.left, m_canvas.bottom - m_canvas.top);
}

void CTimelineWindow::LayOut() {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int width = client.right;
  const int height = client.bottom;
  const int margin = 8;
  const int buttonHeight = std::max(26, height / 24);
  int x = margin;
  for (const ButtonRow& button : kButtons) {
    const int buttonWidth = button.id == kSaveCsv || button.id == kSavePng ? 170 : 90;
    ::MoveWindow(::GetDlgItem(m_hWnd, button.id), x, margin, buttonWidth, buttonHeight, TRUE);
    x += buttonWidth + 6;
  }
  const int top = margin * 2 + buttonHeight;
  const int rest = std::max(0, height - top - margin);
  m_canvas = {margin, top, width - margin, top + rest * 55 / 100};
  m_cursorLine = {margin, m_canvas.bottom + 4, width - margin, m_canvas.bottom + 4 + buttonHeight};
  const int lower = m_cursorLine.bottom + 4;
  const int listWidth = (width - 3 * margin) * 7 / 10;
  ::MoveWindow(m_list, margin, lower, listWidth, std::max(40, height - lower - margin), TRUE);
  const int settingsLeft = margin * 2 + listWidth;
  const int settingsWidth = width - listWidth - 3 * margin;
  ::MoveWindow(m_profile, settingsLeft, lower, settingsWidth, 200, TRUE);
  // Under the profile: a name and its box a line, the time scale first.
  const int line = std::max(20, buttonHeight - 4);
  const int labelWidth = settingsWidth * 6 / 10;
  int y = lower + buttonHeight + 4;
  for (std::size_t i = 0; i < m_labels.size(); ++i) {
    HWND box = i == 0 ? m_timeScale : m_thresholds[i - 1];
    ::MoveWindow(m_labels[i], settingsLeft, y + 3, labelWidth, line, TRUE);
    ::MoveWindow(box, settingsLeft + labelWidth, y, settingsWidth - labelWidth, line, TRUE);
    y += line + 2;
  }
  m_fontPixels = Geometry().fontPixels;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTimelineWindow::Refresh() {
  const auto& findings = m_session.Timeline().Findings();
  if (findings.size() < m_findingsShown) {
    ::SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
    m_findingsShown = 0;
  }
  for (; m_findingsShown < findings.size(); ++m_findingsShown) {
    const auto& finding = findings[m_findingsShown].finding;
    const std::string line =
        (finding.severity == checker::Severity::Fault ? "fault: " : "warning: ") + finding.sentence;
    ::SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
  }
  ::SetWindowTextW(m_pause, m_view.Following() ? L"Pause" : L"Follow live");
  ::InvalidateRect(m_hWnd, &m_canvas, FALSE);
  ::InvalidateRect(m_hWnd, &m_cursorLine, TRUE);
}

int CTimelineWindow::PlaceOf(Millis timeMs) const {
  const auto g = Geometry();
  return m_canvas.left + timeline::TimeToX(timeMs, m_view.Range(m_session.Timeline().LiveEndMs()),
                                           {g.lampRow.x, g.lampRow.width});
}

std::wstring CTimelineWindow::CursorLine() const {
  if (m_cursorA && m_cursorB) return Widen(timeline::CursorText(*m_cursorA, *m_cursorB));
  if (m_cursorA) return L"Cursor A set; click again for cursor B.";
  return L"Click the timeline to set cursor A, then B, to measure the time between.";
}

void CTimelineWindow::TogglePause() {
  if (m_view.Following()) m_view.Pause(m_session.Timeline().LiveEndMs());
  else m_view.Follow();
  Refresh();
}

void CTimelineWindow::Scroll(Millis deltaMs) {
  m_view.ScrollBy(deltaMs, m_session.Timeline().OldestMs(), m_session.Timeline().LiveEndMs());
  Refresh();
}

void CTimelineWindow::GoToFinding(int index) {
  const auto cursors = timeline::GoToFinding(m_view, m_session.Timeline(), index);
  if (!cursors) return;
  m_cursorA = cursors->aMs;
  m_cursorB = cursors->bMs;
  Refresh();
}

void CTimelineWindow::ChooseProfile(int index) {
  if (index < 0 || index >= static_cast<int>(checker::kProfiles.size())) return;
  ShowThresholds(checker::kProfiles[static_cast<std::size_t>(index)].thresholds);
  ApplyThresholds();
}

void CTimelineWindow::ShowThresholds(const checker::Thresholds& limits) {
  for (std::size_t i = 0; i < m_thresholds.size(); ++i)
    ::SetWindowTextW(m_thresholds[i], SecondsText(limits.*timeline::kThresholdFields[i].member).c_str());
}

void CTimelineWindow::ApplyThresholds() {
  checker::CheckerSettings settings = m_session.Settings();
  // What the profile leaves unshown stays as the profile has it.
  const auto profile = ::SendMessageW(m_profile, CB_GETCURSEL, 0, 0);
  settings.thresholds = checker::kProfiles[static_cast<std::size_t>(std::max<LRESULT>(0, profile))].thresholds;
  for (std::size_t i = 0; i < m_thresholds.size(); ++i) {
    Millis& member = settings.thresholds.*timeline::kThresholdFields[i].member;
    const auto seconds = ReadSeconds(m_thresholds[i]);
    // A box that holds no number keeps what the session had, and shows it again.
    if (seconds) member = static_cast<Millis>(*seconds * 1000.0 + 0.5);
    else member = m_session.Settings().thresholds.*timeline::kThresholdFields[i].member;
  }
  const auto scale = ReadSeconds(m_timeScale);
  if (scale && *scale >= 0.1) settings.timeScale = *scale;
  ShowThresholds(settings.thresholds);
  wchar_t scaleText[32];
  std::swprintf(scaleText, 32, L"%.1f", settings.timeScale);
  ::SetWindowTextW(m_timeScale, scaleText);
  // The findings are worked out again: the list starts afresh.
  ::SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
  m_findingsShown = 0;
  m_session.SetSettings(settings);
  Refresh();
}

bool CTimelineWindow::SavePng(const std::wstring& path) {
  const int width = m_canvas.right - m_canvas.left;
  const int height = m_canvas.bottom - m_canvas.top;
  bool saved = false;
  if (width > 0 && height > 0) {
    // Painted into a 32-bit top-down DIB the size of the window's client
    // part up to the drawing's corner, then the drawing cut out of it.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_canvas.right;
    info.bmiHeader.biHeight = -m_canvas.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BitmapHandle bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    MemoryDc dc(::CreateCompatibleDC(nullptr));
    if (bitmap && dc && bits != nullptr) {
      {
        const SelectedObject use(dc.get(), bitmap.get());
        Paint(dc.get());
        ::GdiFlush();
      }
      const auto* all = static_cast<const std::uint32_t*>(bits);
      std::vector<std::uint32_t> pixels;
      pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int y = m_canvas.top; y < m_canvas.bottom; ++y)
        for (int x = m_canvas.left; x < m_canvas.right; ++x)
          pixels.push_back(all[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_canvas.right) +
                               static_cast<std::size_t>(x)] & 0xFFFFFF);
      const std::string file = timeline::EncodePng(width, height, pixels);
      std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
      out.write(file.data(), static_cast<std::streamsize>(file.size()));
      out.close();
      saved = !file.empty() && static_cast<bool>(out);
    }
  }
  if (saved) return true;
  ::MessageBoxW(m_hWnd, (L"The timeline could not be saved to " + path + L".").c_str(),
                Widen(kTimelineCaption).c_str(), MB_OK | MB_ICONWARNING);
  return false;
}

bool SaveSessionCsv(HWND owner, const timeline::LessonSession& session, const std::wstring& path) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  if (out) session.WriteCsv(out);
  out.close();
  if (out) return true;
  ::MessageBoxW(owner, (L"The session could not be saved to " + path + L".").c_str(),
                Widen(kSaveSessionCaption).c_str(), MB_OK | MB_ICONWARNING);
  return false;
}

namespace {

// The file chooser of a save: the file's name as offered, the filter (with
// its double terminator) and extension; the path chosen, or nothing.
std::optional<std::wstring> ChooseFileToSave(HWND owner, const std::wstring& title, const std::wstring& offered,
                                             const wchar_t* filter, const wchar_t* extension) {
  std::wstring file(MAX_PATH, L'\0');
  std::copy(offered.begin(), offered.end(), file.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = extension;
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
  return std::wstring(file.c_str());
}

}  // namespace

void ChooseAndSaveSession(HWND owner, const timeline::LessonSession& session) {
  if (const auto path = ChooseFileToSave(owner, Widen(kSaveSessionCaption), Widen(kSessionFileName),
                                         L"CSV (*.csv)\0*.csv\0", L"csv"))
    SaveSessionCsv(owner, session, *path);
}

bool CTimelineWindow::SaveCsv(const std::wstring& path) { return SaveSessionCsv(m_hWnd, m_session, path); }

void CTimelineWindow::OnCommand(int id, int code) {
  const Millis span = m_view.SpanMs();
  switch (id) {
    case kPause: TogglePause(); break;
    case kBack: Scroll(-span / 2); break;
    case kForward: Scroll(span / 2); break;
    case kZoomIn: m_view.Zoom(0.5); Refresh(); break;
    case kZoomOut: m_view.Zoom(2.0); Refresh(); break;
    case kSaveCsv: ChooseAndSaveSession(m_hWnd, m_session); break;
    case kSavePng:
      if (const auto path = ChooseFileToSave(m_hWnd, L"Save timeline as PNG", L"brindel-timeline.png",
                                             L"PNG (*.png)\0*.png\0", L"png"))
        SavePng(*path);
      break;
    case kTimeScale:
      if (code == EN_KILLFOCUS) ApplyThresholds();
      break;
    case kFindings:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK)
        GoToFinding(static_cast<int>(::SendMessageW(m_list, LB_GETCURSEL, 0, 0)));
      break;
    case kProfile:
      if (code == CBN_SELCHANGE) ChooseProfile(static_cast<int>(::SendMessageW(m_profile, CB_GETCURSEL, 0, 0)));
      break;
    default:
      if (id >= kFirstThreshold && id < kFirstThreshold + static_cast<int>(m_thresholds.size()) && code == EN_KILLFOCUS)
        ApplyThresholds();
      break;
  }
}

void CTimelineWindow::OnClick(int x, int y) {
  const auto g = Geometry();
  const int localX = x - m_canvas.left;
  if (y < m_canvas.top || y > m_canvas.bottom || localX < g.lampRow.x || localX > g.lampRow.x + g.lampRow.width) return;
  const Millis at = timeline::XToTime(localX, m_view.Range(m_session.Timeline().LiveEndMs()),
                                      {g.lampRow.x, g.lampRow.width});
  if (!m_cursorA || m_cursorB) {
    m_cursorA = at;
    m_cursorB.reset();
  } else {
    m_cursorB = at;
  }
  ::SetFocus(m_hWnd);
  Refresh();
}

void CTimelineWindow::OnKey(UINT key) {
  const Millis span = m_view.SpanMs();
  switch (key) {
    case VK_SPACE: TogglePause(); break;
    case VK_LEFT: Scroll(-span / 10); break;
    case VK_RIGHT: Scroll(span / 10); break;
    case VK_ADD:
    case VK_OEM_PLUS: m_view.Zoom(0.5); Refresh(); break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: m_view.Zoom(2.0); Refresh(); break;
    default: break;
  }
}

void CTimelineWindow::Paint(HDC target) const {
  const int width = m_canvas.right - m_canvas.left;
  const int height = m_canvas.bottom - m_canvas.top;
  if (width <= 0 || height <= 0) return;
  // Drawn off screen, then copied: no flicker at ten frames a second.
  MemoryDc dc(::CreateCompatibleDC(target));
  BitmapHandle bitmap(::CreateCompatibleBitmap(target, width, height));
  const SelectedObject useBitmap(dc.get(), bitmap.get());
  HDC paint = dc.get();
  const auto g = timeline::LayOutTimeline(width, height);
  const FontHandle font = Font(g.fontPixels);
  const SelectedObject useFont(paint, font.get());
  ::SetBkMode(paint, TRANSPARENT);
  Fill(paint, {0, 0, width, height}, RGB(0xf4, 0xf4, 0xf4));
  const auto& kept = m_session.Timeline();
  const auto range = m_view.Range(kept.LiveEndMs());
  const timeline::Span span{g.lampRow.x, g.lampRow.width};

  // The head: three lamps with their letters, the pedestrian signal with its word.
  const SignalState shown = kept.Shown();
  const RECT head = Rect(g.head);
  Fill(paint, head, RGB(0x20, 0x20, 0x20));
  const int lampsHeight = g.head.height * 6 / 10;
  const int diameter = std::min(g.head.width * 8 / 10, lampsHeight / 3 - g.head.width / 12);
  const std::pair<Lamp, const char*> lamps[] = {{Lamp::Red, "R"}, {Lamp::Amber, "A"}, {Lamp::Green, "G"}};
  for (int i = 0; i < 3; ++i) {
    const bool lit = shown.lamp == lamps[i].first;
    const COLORREF colour = LampColour(static_cast<int>(lamps[i].first));
    const COLORREF shade = lit ? colour : RGB(GetRValue(colour) / 4, GetGValue(colour) / 4, GetBValue(colour) / 4);
    const RECT lamp{g.head.x + (g.head.width - diameter) / 2,
                    g.head.y + i * lampsHeight / 3 + (lampsHeight / 3 - diameter) / 2, 0, 0};
    std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter> brush(::CreateSolidBrush(shade));
    const SelectedObject useBrush(paint, brush.get());
    const SelectedObject noPen(paint, ::GetStockObject(NULL_PEN));
    ::Ellipse(paint, lamp.left, lamp.top, lamp.left + diameter, lamp.top + diameter);
    Text(paint, {lamp.left, lamp.top, lamp.left + diameter, lamp.top + diameter}, lamps[i].second,
         lit ? TextOn(colour) : RGB(0x80, 0x80, 0x80), DT_CENTER | DT_VCENTER);
  }
  const RECT pedestrian{g.head.x + g.head.width / 10, g.head.y + lampsHeight, g.head.x + g.head.width * 9 / 10,
                        g.head.y + g.head.height - g.fontPixels * 3 / 2};
  const COLORREF pedColour = PedestrianColour(static_cast<int>(shown.pedestrian));
  Fill(paint, pedestrian, pedColour);
  Text(paint, pedestrian, timeline::RunWord(Row::Pedestrian, static_cast<int>(shown.pedestrian)), TextOn(pedColour),
       DT_CENTER | DT_VCENTER);
  Text(paint, {head.left, head.bottom - g.fontPixels * 3 / 2, head.right, head.bottom},
       timeline::RunWord(Row::Lamp, static_cast<int>(shown.lamp)), RGB(0xff, 0xff, 0xff), DT_CENTER | DT_VCENTER);

  // The two rows.
  const auto measure = [paint](const std::string& text) { return TextWidth(paint, text); };
  for (const auto& [row, box] : {std::pair{Row::Lamp, g.lampRow}, std::pair{Row::Pedestrian, g.pedestrianRow}}) {
    const int gap = std::max(2, box.height / 12);
    Fill(paint, {box.x, box.y + gap, box.x + box.width, box.y + box.height - gap}, RGB(0xdd, 0xdd, 0xdd));
    for (const auto& run : timeline::LayOutRow(kept.Runs(row), row, range, span, measure, kept.LiveEndMs())) {
      const COLORREF fill = row == Row::Lamp ? LampColour(run.value) : PedestrianColour(run.value);
      const RECT cell{run.x0, box.y + gap, run.x1, box.y + box.height - gap};
      Fill(paint, cell, fill);
      Line(paint, run.x0, cell.top, run.x0, cell.bottom, RGB(0xf4, 0xf4, 0xf4), 1);
      if (!run.label.empty()) Text(paint, cell, run.label, TextOn(fill), DT_CENTER | DT_VCENTER);
    }
  }

  // Marks: quiet polls, then words in three lines (faults, warnings, status).
  const RECT marks = Rect(g.markRow);
  const int line = g.markRow.height * 4 / 15;
  const int top = marks.top + g.markRow.height / 5;
  int wordsEnd[3] = {span.left - 1, span.left - 1, span.left - 1};
  const auto write = [&](int lineIndex, int x, const std::string& word, COLORREF colour) {
    if (x <= wordsEnd[lineIndex]) return;
    Text(paint, {x + 3, top + lineIndex * line, span.left + span.width, top + (lineIndex + 1) * line}, word, colour,
         DT_LEFT | DT_VCENTER);
    wordsEnd[lineIndex] = x + 3 + TextWidth(paint, word) + 6;
  };
  for (const auto& quiet : kept.Quiet()) {
    if (quiet.endMs <= range.startMs || quiet.startMs >= range.endMs) continue;
    const int x0 = std::max(span.left, timeline::TimeToX(quiet.startMs, range, span));
    const int x1 = std::min(span.left + span.width, timeline::TimeToX(quiet.endMs, range, span));
    Fill(paint, {x0, marks.top, std::max(x0 + 1, x1), marks.top + g.markRow.height / 5}, RGB(0x90, 0x90, 0x90));
  }
  for (const auto& status : kept.Statuses()) {
    const int x = timeline::TimeToX(status.timeMs, range, span);
    if (x < span.left || x > span.left + span.width) continue;
    Line(paint, x, g.lampRow.y, x, marks.bottom, RGB(0x20, 0x40, 0x90), 1, PS_DASH);
    write(2, x, timeline::StatusWord(status.text), RGB(0x20, 0x40, 0x90));
  }
  for (const auto& finding : kept.Findings()) {
    const int x0 = timeline::TimeToX(finding.timeMs, range, span);
    const int x1 = timeline::TimeToX(finding.timeMs + finding.durationMs, range, span);
    if (x1 < span.left || x0 > span.left + span.width) continue;
    const bool fault = finding.finding.severity == checker::Severity::Fault;
    const COLORREF colour = fault ? RGB(0xb0, 0x00, 0x20) : RGB(0x90, 0x60, 0x00);
    Frame(paint, {x0, g.lampRow.y + 1, std::max(x0 + 3, x1), g.pedestrianRow.y + g.pedestrianRow.height - 1}, colour, 2);
    write(fault ? 0 : 1, std::max(x0, span.left),
          std::string(fault ? "fault " : "warning ") + std::string(checker::RuleOf(finding.finding.rule).code), colour);
  }

  // The axis and the cursors.
  const RECT axis = Rect(g.axis);
  Line(paint, axis.left, axis.top, axis.right, axis.top, RGB(0, 0, 0), 1);
  const int spacing = TextWidth(paint, "00:00.0") * 3 / 2;
  for (const auto& tick : timeline::AxisTicks(range, span, spacing)) {
    Line(paint, tick.x, axis.top, tick.x, axis.top + g.axis.height / 4, RGB(0, 0, 0), 1);
    Text(paint, {tick.x - spacing, axis.top + g.axis.height / 4, tick.x + spacing, axis.bottom}, tick.label,
         RGB(0, 0, 0), DT_CENTER | DT_TOP);
  }
  for (const auto& [cursor, name] : {std::pair{m_cursorA, "A"}, std::pair{m_cursorB, "B"}}) {
    if (!cursor) continue;
    const int x = timeline::TimeToX(*cursor, range, span);
    if (x < span.left || x > span.left + span.width) continue;
    Line(paint, x, g.lampRow.y, x, g.axis.y, RGB(0, 0, 0), 2);
    Text(paint, {x + 3, g.lampRow.y, x + 40, g.lampRow.y + g.fontPixels + 4}, name, RGB(0, 0, 0), DT_LEFT | DT_TOP);
  }
  ::BitBlt(target, m_canvas.left, m_canvas.top, width, height, paint, 0, 0, SRCCOPY);
}

LRESULT CALLBACK CTimelineWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CTimelineWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT CTimelineWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      LayOut();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      Paint(dc);
      ::SetBkMode(dc, TRANSPARENT);
      const std::wstring text = CursorLine();
      RECT place = m_cursorLine;
      ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
      ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Everything but the drawing, which paints itself whole.
      RECT client{};
      ::GetClientRect(m_hWnd, &client);
      HDC dc = reinterpret_cast<HDC>(wParam);
      const int saved = ::SaveDC(dc);
      ::ExcludeClipRect(dc, m_canvas.left, m_canvas.top, m_canvas.right, m_canvas.bottom);
      ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
      ::RestoreDC(dc, saved);
      return 1;
    }
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      OnClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEWHEEL: {
      const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) {
        m_view.Zoom(steps > 0 ? 0.8 : 1.25);
        Refresh();
      } else {
        Scroll(-steps * m_view.SpanMs() / 10);
      }
      return 0;
    }
    case WM_KEYDOWN:
      OnKey(static_cast<UINT>(wParam));
      return 0;
    case WM_NCDESTROY:
      // Destroyed with its owner: nothing left to destroy later.
      ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
      m_hWnd = nullptr;
      return 0;
    case WM_CLOSE:
      // Closing hides it: the main window keeps it for the next F7.
      ::ShowWindow(m_hWnd, SW_HIDE);
      return 0;
    default:
      return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
  }
}

}  // namespace brindel::win32
