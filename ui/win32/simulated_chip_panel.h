// The simulated chip beside the main window, as the Qt window's panel: the
// file it runs, its five LEDs as the firmware drives them (a coloured dot and
// "D8 red: lit"), and, in words, a chip that has stopped or, while the window
// polls, sent nothing for 5 s. A small tool window owned by the main one,
// following it, at its DPI; it looks at the chip ten times a second.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gdi_handles.h"
#include "simulated_chip.h"

namespace brindel::win32 {

class CSimulatedChipPanel {
 public:
  // polling: whether the main window polls now (silence counts only then).
  CSimulatedChipPanel(std::unique_ptr<SimulatedChip> chip, std::function<bool()> polling, HWND mainWindow);
  ~CSimulatedChipPanel();
  CSimulatedChipPanel(const CSimulatedChipPanel&) = delete;
  CSimulatedChipPanel& operator=(const CSimulatedChipPanel&) = delete;

  [[nodiscard]] HWND Hwnd() const { return m_hWnd; }
  [[nodiscard]] const SimulatedChip& Chip() const { return *m_chip; }
  // One look at the chip, as the timer takes it.
  void Refresh();
  // Beside the main window again, if it moved or changed its size.
  void PlaceBesideMain();
  // What the panel says of the chip now ("" when all is well).
  [[nodiscard]] const std::string& Warning() const { return m_warningText; }
  // The LED rows' words, red to don't walk: "D8 red: lit".
  [[nodiscard]] std::array<std::string, 5> LedTexts() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void LayOut(int dpi);
  void PaintDots(HDC dc) const;

  std::unique_ptr<SimulatedChip> m_chip;
  std::function<bool()> m_polling;
  HWND m_main;
  HWND m_hWnd = nullptr;
  HWND m_file = nullptr;
  std::array<HWND, 5> m_leds{};
  HWND m_warning = nullptr;
  SimulatedChip::Leds m_lit{};
  std::string m_warningText;
  FontHandle m_font;
  int m_dpi = 96;
  RECT m_mainPlace{};  // where the main window was at the last look
};

}  // namespace brindel::win32
