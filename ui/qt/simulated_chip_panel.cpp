#include "simulated_chip_panel.h"

#include <QEvent>
#include <QVBoxLayout>

#include "firmware_file.h"
#include "simulated_chip_leds.h"

namespace brindel {
namespace {

QString RowText(const LedRow& row, bool lit) { return QString::fromStdString(LedRowText(row, lit)); }

QString ColourName(std::uint32_t rgb) { return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')); }

}  // namespace

CSimulatedChipPanel::CSimulatedChipPanel(std::unique_ptr<SimulatedChip> chip, std::function<bool()> polling,
                                         QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_chip(std::move(chip)),
      m_polling(std::move(polling)),
      m_main(mainWindow) {
  setWindowTitle(QStringLiteral("Simulated chip"));
  auto* layout = new QVBoxLayout(this);
  auto* file = new QLabel(QString::fromStdString("ATmega328P running " + programmer::FileName(m_chip->Firmware())),
                          this);
  file->setWordWrap(true);
  layout->addWidget(file);
  for (std::size_t i = 0; i < m_leds.size(); ++i) {
    m_leds[i] = new QLabel(RowText(kLedRows[i], false), this);
    m_leds[i]->setAccessibleName(QStringLiteral("%1 LED").arg(kLedRows[i].name));
    layout->addWidget(m_leds[i]);
  }
  m_warning = new QLabel(this);
  m_warning->setWordWrap(true);
  m_warning->setMinimumWidth(200);
  layout->addWidget(m_warning);
  if (m_main != nullptr) m_main->installEventFilter(this);
  connect(&m_timer, &QTimer::timeout, this, &CSimulatedChipPanel::Refresh);
  m_timer.start(100);
  Refresh();
  PlaceBesideMain();
  show();
}

CSimulatedChipPanel::~CSimulatedChipPanel() {
  if (m_main != nullptr) m_main->removeEventFilter(this);
}

void CSimulatedChipPanel::Refresh() {
  m_chip->Poll();
  const SimulatedChip::Leds& lit = m_chip->LedsLit();
  for (std::size_t i = 0; i < m_leds.size(); ++i) {
    m_leds[i]->setText(RowText(kLedRows[i], lit[i]));
    m_leds[i]->setStyleSheet(QStringLiteral("color: %1").arg(ColourName(lit[i] ? kLedRows[i].colour : kDarkLedColour)));
  }
  const std::optional<std::string> warning = SimulatedChipWarning(*m_chip, m_polling && m_polling());
  m_warning->setText(QString::fromStdString(warning.value_or("")));
}

std::array<QString, 5> CSimulatedChipPanel::LedTexts() const {
  std::array<QString, 5> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = m_leds[i]->text();
  return texts;
}

bool CSimulatedChipPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_main && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                            event->type() == QEvent::Show)) {
    PlaceBesideMain();
  }
  return QWidget::eventFilter(watched, event);
}

void CSimulatedChipPanel::PlaceBesideMain() {
  if (m_main == nullptr) return;
  const QRect frame = m_main->frameGeometry();
  move(frame.right() + 8, frame.top());
}

}  // namespace brindel
