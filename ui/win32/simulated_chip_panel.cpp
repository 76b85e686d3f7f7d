#include "simulated_chip_panel.h"

#include "dpi_scaling.h"
#include "firmware_file.h"
#include "simulated_chip_leds.h"
#include "wide_text.h"
#include "window_class.h"

namespace brindel::win32 {
namespace {

using platform::Widen;

constexpr wchar_t kClassName[] = L"BrindelSimulatedChip";
constexpr UINT_PTR kLookTimerId = 1;
constexpr UINT kLookEveryMs = 100;

// The layout at 96 DPI, scaled as one.
constexpr int kMargin = 8;
constexpr int kWidth = 240;
constexpr int kRowHeight = 20;
constexpr int kDot = 12;
constexpr int kFileRows = 2;
constexpr int kWarningRows = 4;
constexpr int kFontPixels = 13;
constexpr int kGapBeside = 8;  // between the main window and the panel

COLORREF Colour(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }


}  // namespace

CSimulatedChipPanel::CSimulatedChipPanel(std::unique_ptr<SimulatedChip> chip, std::function<bool()> polling,
                                         HWND mainWindow)
    : m_chip(std::move(chip)), m_polling(std::move(polling)), m_main(mainWindow) {
  RegisterWindowClassOnce(kClassName);
  m_hWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"Simulated chip", WS_POPUP | WS_CAPTION,
                             0, 0, 10, 10, m_main, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (m_hWnd == nullptr) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const auto label = [&](const std::string& text) {
    return ::CreateWindowExW(0, L"STATIC", Widen(text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 10, 10, m_hWnd,
                             nullptr, instance, nullptr);
  };
  m_file = label("ATmega328P running " + programmer::FileName(m_chip->Firmware()));
  for (std::size_t i = 0; i < m_leds.size(); ++i) m_leds[i] = label(LedRowWords(kLedRows[i], false));
  m_warning = label("");
  LayOut(m_main != nullptr ? WindowDpi(m_main) : kDefaultDpi);
  ::SetTimer(m_hWnd, kLookTimerId, kLookEveryMs, nullptr);
  Refresh();
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

CSimulatedChipPanel::~CSimulatedChipPanel() {
  if (m_hWnd != nullptr) {
    ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
  }
}

void CSimulatedChipPanel::LayOut(int dpi) {
  m_dpi = dpi;
  const auto px = [dpi](int pixels) { return ScaleForDpi(pixels, dpi); };
  // The old font goes only once no control holds it.
  FontHandle font(::CreateFontW(-px(kFontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
  int y = px(kMargin);
  const auto place = [&](HWND control, int x, int rows) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    ::MoveWindow(control, x, y, px(kWidth) - x - px(kMargin), px(kRowHeight) * rows, FALSE);
    y += px(kRowHeight) * rows;
  };
  place(m_file, px(kMargin), kFileRows);
  // Each row's dot is drawn left of its words.
  for (HWND row : m_leds) place(row, px(kMargin + kDot + 6), 1);
  y += px(kMargin) / 2;
  place(m_warning, px(kMargin), kWarningRows);
  m_font = std::move(font);
  RECT size{0, 0, px(kWidth), y + px(kMargin)};
  ::AdjustWindowRectEx(&size, WS_POPUP | WS_CAPTION, FALSE, WS_EX_TOOLWINDOW);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.right - size.left, size.bottom - size.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_mainPlace = {};
  PlaceBesideMain();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CSimulatedChipPanel::PlaceBesideMain() {
  if (m_main == nullptr) return;
  RECT frame{};
  ::GetWindowRect(m_main, &frame);
  if (::EqualRect(&frame, &m_mainPlace)) return;
  m_mainPlace = frame;
  RECT own{};
  ::GetWindowRect(m_hWnd, &own);
  const int width = own.right - own.left;
  const int gap = ScaleForDpi(kGapBeside, m_dpi);
  // Right of the window; left of it where the screen ends first.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  int x = frame.right + gap;
  if (::GetMonitorInfoW(::MonitorFromWindow(m_main, MONITOR_DEFAULTTONEAREST), &monitor) &&
      x + width > monitor.rcWork.right && frame.left - gap - width >= monitor.rcWork.left) {
    x = frame.left - gap - width;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSimulatedChipPanel::Refresh() {
  m_chip->Poll();
  const SimulatedChip::Leds& lit = m_chip->LedsLit();
  for (std::size_t i = 0; i < m_leds.size(); ++i) {
    if (lit[i] == m_lit[i]) continue;
    ::SetWindowTextW(m_leds[i], Widen(LedRowWords(kLedRows[i], lit[i])).c_str());
  }
  if (lit != m_lit) {
    m_lit = lit;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);  // the dots
  }
  const std::string warning = SimulatedChipWarning(*m_chip, m_polling && m_polling()).value_or("");
  if (warning != m_warningText) {
    m_warningText = warning;
    ::SetWindowTextW(m_warning, Widen(warning).c_str());
  }
  // The main window moved or changed its size: the panel stays beside it.
  PlaceBesideMain();
}

std::array<std::string, 5> CSimulatedChipPanel::LedTexts() const {
  std::array<std::string, 5> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = LedRowWords(kLedRows[i], m_lit[i]);
  return texts;
}

void CSimulatedChipPanel::PaintDots(HDC dc) const {
  for (std::size_t i = 0; i < m_leds.size(); ++i) {
    RECT row{};
    ::GetWindowRect(m_leds[i], &row);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&row), 2);
    const int dot = ScaleForDpi(kDot, m_dpi);
    const int left = ScaleForDpi(kMargin, m_dpi);
    const int top = row.top + (row.bottom - row.top - dot) / 2;
    const BrushHandle brush(::CreateSolidBrush(Colour(m_lit[i] ? kLedRows[i].colour : kDarkLedColour)));
    const HGDIOBJ previousBrush = ::SelectObject(dc, brush.get());
    const HGDIOBJ previousPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::Ellipse(dc, left, top, left + dot + 1, top + dot + 1);
    ::SelectObject(dc, previousPen);
    ::SelectObject(dc, previousBrush);
  }
}

LRESULT CALLBACK CSimulatedChipPanel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CSimulatedChipPanel*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT CSimulatedChipPanel::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kLookTimerId) Refresh();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = ::BeginPaint(m_hWnd, &paint);
      PaintDots(dc);
      ::EndPaint(m_hWnd, &paint);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // Each lit row in its LED's colour, as its dot.
      HDC dc = reinterpret_cast<HDC>(wParam);
      const auto control = reinterpret_cast<HWND>(lParam);
      ::SetBkMode(dc, TRANSPARENT);
      for (std::size_t i = 0; i < m_leds.size(); ++i) {
        if (control == m_leds[i]) ::SetTextColor(dc, m_lit[i] ? Colour(kLedRows[i].colour) : Colour(kDarkLedColour));
      }
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED:
      LayOut(HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      return 0;  // it goes with the chip, not by itself
    case WM_NCDESTROY:
      // Destroyed with its owner: nothing left to destroy later.
      ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
      m_hWnd = nullptr;
      return 0;
    default:
      return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
  }
}

}  // namespace brindel::win32
