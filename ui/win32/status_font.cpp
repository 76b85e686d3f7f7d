#include "status_font.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "dialog_units.h"
#include "dpi_scaling.h"
#include "gdi_handles.h"
#include "resource_ids.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

constexpr int kPointSizeTenths = 100;
constexpr const wchar_t* kFace = L"Arial Bold";
// The fitting never takes more than this share off the scaled height.
constexpr int kMostShrinkPercent = 10;

FontHandle CreateStatusFont(int height) {
  LOGFONTW font{};
  font.lfHeight = -height;
  font.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynW(font.lfFaceName, kFace, LF_FACESIZE);
  // Where the named face is missing (Wine ships no Arial), the stand-in
  // still comes bold.
  font.lfWeight = FW_BOLD;
  return FontHandle(::CreateFontIndirectW(&font));
}

// The status line's width at 100 %, from the template.
int StatusWidthAt96() {
  const auto row = std::find_if(kBrindelDialog.controls.begin(), kBrindelDialog.controls.end(),
                                [](const ControlTemplate& c) { return c.id == IDC_STATUS; });
  return row == kBrindelDialog.controls.end() ? 0 : DialogUnitsToPixelsX(row->cx);
}

struct TextLayout {
  int lines = 0;
  int widest = 0;
};

// How the static control lays the text out: left-aligned, broken at words.
TextLayout LayOut(HDC dc, const std::wstring& text, int width) {
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  RECT drawn{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &drawn, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  const int lineHeight = std::max<int>(1, metrics.tmHeight);
  return {static_cast<int>((drawn.bottom - drawn.top + lineHeight - 1) / lineHeight),
          static_cast<int>(drawn.right - drawn.left)};
}

std::vector<TextLayout> LayOutAll(HDC dc, HFONT font, const std::vector<std::wstring>& texts, int width) {
  const SelectedObject selected(dc, font);
  std::vector<TextLayout> layouts;
  for (const std::wstring& text : texts) layouts.push_back(LayOut(dc, text, width));
  return layouts;
}

}  // namespace

int StatusFontHeight(int dpi) { return ScaleForDpi(::MulDiv(kPointSizeTenths, kDefaultDpi, 720), dpi); }

FontHandle StatusFontForDpi(int dpi, std::span<const char* const> texts) {
  const int height = StatusFontHeight(dpi);
  const MemoryDc dc(::CreateCompatibleDC(nullptr));
  if (dpi == kDefaultDpi || !dc) return CreateStatusFont(height);

  std::vector<std::wstring> wide;
  for (const char* text : texts) wide.push_back(platform::Widen(text));
  const int widthAt96 = StatusWidthAt96();
  const int width = ScaleForDpi(widthAt96, dpi);
  const FontHandle fontAt96 = CreateStatusFont(StatusFontHeight(kDefaultDpi));
  const std::vector<TextLayout> at96 = LayOutAll(dc.get(), fontAt96.get(), wide, widthAt96);
  const auto fits = [&](HFONT font) {
    const std::vector<TextLayout> here = LayOutAll(dc.get(), font, wide, width);
    for (std::size_t i = 0; i < here.size(); ++i) {
      if (here[i].lines > at96[i].lines || here[i].widest > width) return false;
    }
    return true;
  };
  const int smallest = height - height * kMostShrinkPercent / 100;
  for (int tried = height; tried > smallest; --tried) {
    FontHandle font = CreateStatusFont(tried);
    if (font && fits(font.get())) return font;
  }
  return CreateStatusFont(smallest);
}

}  // namespace brindel::win32
