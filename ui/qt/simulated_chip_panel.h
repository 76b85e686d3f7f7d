// The simulated chip beside the main window: its five LEDs as the firmware
// drives the pins (D8 to D12), the file it runs, and what is wrong in words
// (it stopped, it has sent nothing for 5 s). A tool window of its own, so the
// main window stays as it is; it follows the main window's place. It reads
// the chip every 100 ms from a timer and never waits on it.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "simulated_chip.h"

namespace brindel {

class CSimulatedChipPanel : public QWidget {
  Q_OBJECT

 public:
  // polling: whether the main window polls now (silence counts only then).
  CSimulatedChipPanel(std::unique_ptr<SimulatedChip> chip, std::function<bool()> polling, QWidget* mainWindow);
  ~CSimulatedChipPanel() override;

  [[nodiscard]] const SimulatedChip& Chip() const { return *m_chip; }
  // One look at the chip, as the timer takes it.
  void Refresh();
  // What the panel says of the chip now ("" when all is well).
  [[nodiscard]] QString Warning() const { return m_warning->text(); }
  // The LED rows' texts, red to don't walk: "D8 red: lit".
  [[nodiscard]] std::array<QString, 5> LedTexts() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceBesideMain();

  std::unique_ptr<SimulatedChip> m_chip;
  std::function<bool()> m_polling;
  QWidget* m_main;
  std::array<QLabel*, 5> m_leds{};
  QLabel* m_warning = nullptr;
  QTimer m_timer;
};

}  // namespace brindel
