// The status font's fitting on its own: texts that fill the status line at
// 100 % to the last pixel stay on one line at every scale.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_units.h"
#include "dpi_scaling.h"
#include "status_font.h"
#include "wide_text.h"

namespace brindel::win32 {
namespace {

constexpr int kStatusWidthAt96 = DialogUnitsToPixelsX(83);

struct Measured {
  int lines = 0;
  int widest = 0;
};

Measured LayOut(HFONT font, const std::string& text, int width) {
  const MemoryDc dc(::CreateCompatibleDC(nullptr));
  const SelectedObject selected(dc.get(), font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc.get(), &metrics);
  const std::wstring wide = platform::Widen(text);
  RECT drawn{0, 0, width, 0};
  ::DrawTextW(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &drawn,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  return {static_cast<int>(drawn.bottom / metrics.tmHeight), static_cast<int>(drawn.right)};
}

// The start, then as many of the filler as still fit on one line at 100 %.
std::string FillLine(std::string text, const std::string& filler) {
  const FontHandle font = StatusFontForDpi(kDefaultDpi, {});
  while (LayOut(font.get(), text + filler, kStatusWidthAt96).lines == 1) text += filler;
  return text;
}

TEST(StatusFont, TextsThatFillTheLineAt100PercentStayOnOneLine) {
  std::vector<std::string> full;
  for (const char* start : {"Target responding", "Target NOT", "Connection to", "Target Stopped"}) {
    for (const char* filler : {"!", "i", "l", "W", "."}) full.push_back(FillLine(start, filler));
  }
  std::vector<const char*> texts;
  for (const std::string& text : full) texts.push_back(text.c_str());
  for (const int dpi : {96, 120, 144, 168, 192, 216, 240, 288, 384}) {
    const FontHandle font = StatusFontForDpi(dpi, texts);
    LOGFONTW made{};
    ::GetObjectW(font.get(), sizeof made, &made);
    const int width = ScaleForDpi(kStatusWidthAt96, dpi);
    for (const std::string& text : full) {
      const Measured shown = LayOut(font.get(), text, width);
      EXPECT_EQ(shown.lines, 1) << "'" << text << "' at " << dpi << " DPI, " << -made.lfHeight << " pixels: "
                                << shown.widest << " of " << width;
    }
  }
}

}  // namespace
}  // namespace brindel::win32
