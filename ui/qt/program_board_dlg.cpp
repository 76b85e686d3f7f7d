#include "program_board_dlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace brindel {
namespace {

constexpr int kTextWidth = 360;  // wide enough for "Writing 32256 of 32256 bytes at 115200 baud"

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

CProgramBoardDlg::CProgramBoardDlg(std::unique_ptr<BoardJob> job, QWidget* parent)
    : QDialog(parent), m_run(std::move(job)) {
  setWindowTitle(Text(kProgramWindowTitle));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  m_staticDoing = new QLabel(this);
  m_staticDoing->setMinimumWidth(kTextWidth);
  m_staticDoing->setAccessibleName(QStringLiteral("What it does"));
  m_progress = new QProgressBar(this);
  m_progress->setTextVisible(false);
  m_progress->setAccessibleName(QStringLiteral("Progress"));
  m_staticResult = new QLabel(this);
  m_staticResult->setWordWrap(true);
  m_staticResult->setFixedWidth(kTextWidth);  // long advice wraps instead of widening the window
  m_staticResult->setTextFormat(Qt::PlainText);
  m_staticResult->setAccessibleName(QStringLiteral("Result"));
  m_staticResult->setMinimumHeight(fontMetrics().lineSpacing() * 3);
  m_staticDoing->setTextFormat(Qt::PlainText);
  m_button = new QPushButton(this);
  m_button->setDefault(true);
  layout->addWidget(m_staticDoing);
  layout->addWidget(m_progress);
  layout->addWidget(m_staticResult);
  layout->addWidget(m_button, 0, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(m_button, &QPushButton::clicked, this, [this] { OnButton(); });
  connect(&m_stepTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  ShowView();
  if (!m_run.View().finished) m_stepTimer.start(kProgramStepPeriodMs);
}

void CProgramBoardDlg::OnTimer() {
  if (!m_run.Tick()) m_stepTimer.stop();
  ShowView();
}

void CProgramBoardDlg::OnButton() {
  if (m_run.Press()) {
    m_stepTimer.stop();
    accept();
  }
}

void CProgramBoardDlg::reject() { OnButton(); }

void CProgramBoardDlg::ShowView() {
  const BoardJobView& view = m_run.View();
  m_staticDoing->setText(QString::fromStdString(view.doing));
  // Qt's bar takes int: the image is far below its range.
  m_progress->setRange(0, view.total == 0 ? 1 : static_cast<int>(view.total));
  m_progress->setValue(static_cast<int>(view.done));
  m_staticResult->setText(QString::fromStdString(view.result));
  m_button->setText(Text(m_run.ButtonText()));
}

}  // namespace brindel
