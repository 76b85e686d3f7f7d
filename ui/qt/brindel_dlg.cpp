#include "brindel_dlg.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>

#include "dialog_fonts.h"
#include "load_bitmap.h"
#include "port_selection.h"
#include "resource_paths.h"
#include "startup_values.h"
#include "state_codes.h"

namespace brindel {

const std::array<CBrindelDlg::MessageMapEntry, 5> CBrindelDlg::kMessageMap = {{
    {Notification::Timer, static_cast<int>(kTickTimerId), [](CBrindelDlg& dlg) { dlg.OnTimer(kTickTimerId); }},
    {Notification::Clicked, IDC_RUN, [](CBrindelDlg& dlg) { dlg.OnRun(); }},
    {Notification::Clicked, IDC_STOP, [](CBrindelDlg& dlg) { dlg.OnStop(); }},
    {Notification::SelChange, IDC_PORT, [](CBrindelDlg& dlg) { dlg.OnSelchangePort(); }},
    {Notification::Clicked, IDOK, [](CBrindelDlg& dlg) { dlg.OnOK(); }},
}};

CBrindelDlg::CBrindelDlg(QWidget* parent)
    : CBDialog(parent), TargetPolling(static_cast<PollingHost&>(*this)), m_hIcon(IconResourcePath(IDR_MAINFRAME)) {
  // A top-level window of its own (task-bar entry) with a caption but no
  // system menu: no close, minimise or maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_controls = CreateDialogControls(*this, kBrindelDialog);
  for (const IndicatorInfo& indicator : kIndicators) {
    if (QWidget* picture = GetDlgItem(indicator.controlId)) picture->setAccessibleName(QString::fromUtf8(indicator.name));
  }
  m_comm.SetMessageBoxHost(this);
  WireMessageMap();
  OnInitDialog();
}

int CBrindelDlg::DoModal() { return exec(); }

void CBrindelDlg::WireMessageMap() {
  for (const MessageMapEntry& entry : kMessageMap) {
    const auto handler = entry.handler;
    switch (entry.code) {
      case Notification::Timer:
        connect(&m_tickTimer, &QTimer::timeout, this, [this, handler] { handler(*this); });
        break;
      case Notification::Clicked:
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(entry.id))) {
          connect(button, &QAbstractButton::clicked, this, [this, handler] { handler(*this); });
        }
        break;
      case Notification::SelChange:
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(entry.id))) {
          connect(combo, &QComboBox::currentIndexChanged, this, [this, handler] { handler(*this); });
        }
        break;
    }
  }
}

void CBrindelDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Control(dx, IDC_PIC_GREEN, m_picGreen);
  DDX_Control(dx, IDC_PIC_RED, m_picRed);
  DDX_Control(dx, IDC_PIC_AMBER, m_picAmber);
  DDX_Control(dx, IDC_PIC_WALK, m_picWalk);
  DDX_Control(dx, IDC_PIC_DONT_WALK, m_picDontWalk);
  DDX_Control(dx, IDC_PIC_PED_DARK, m_picPedDark);
  DDX_Control(dx, IDC_PIC_LAMPS_DARK, m_picLampsDark);
  DDX_Text(dx, IDC_STATUS, m_strStatus);
  DDX_Slider(dx, IDC_SPEED, m_nSpeed);
  DDX_Control(dx, IDC_SPEED, m_sliderSpeed);
  DDX_Control(dx, IDC_PORT, m_comboPort);
  DDX_Control(dx, IDC_STATUS, m_staticStatus);
}

void CBrindelDlg::UpdateData(bool saveAndValidate) {
  CDataExchange dx{m_controls, saveAndValidate};
  DoDataExchange(dx);
}

bool CBrindelDlg::OnInitDialog() {
  UpdateData(false);

  setWindowIcon(m_hIcon);
  m_staticStatus->setFont(StatusFont());

  m_comboPort->setCurrentIndex(kDefaultPortIndex);
  m_comm.m_strPort = std::string(kDefaultPortName);

  m_nNoReplyTicks = 0;

  m_sliderSpeed->setRange(kSpeedMin, kSpeedMax);
  m_sliderSpeed->setValue(kInitialSpeed);

  UpdateIndicators(kInitialStateCode);

  m_nBackgroundMode = TopLeft;
  m_bmpBackground = LoadBitmap(IDB_BACKGROUND, devicePixelRatioF());

  // The first tab stop takes the focus.
  if (QWidget* close = GetDlgItem(IDOK)) close->setFocus();
  return true;
}

void CBrindelDlg::OnSelchangePort() {
  m_comm.m_strPort = std::string(PortNameForSelection(m_comboPort->currentIndex()));
}

void CBrindelDlg::UpdateIndicators(signed char code) {
  brindel::UpdateIndicators(static_cast<IndicatorHost&>(*this), code);
}

void CBrindelDlg::OnOK() {
  UpdateData(true);
  accept();
}

void CBrindelDlg::done(int result) {
  m_tickTimer.stop();
  CBDialog::done(result);
}

// The window has one timer, so the ID only documents which one is meant.
void CBrindelDlg::SetTimer(unsigned /*timerId*/, int periodMs) { m_tickTimer.start(periodMs); }

void CBrindelDlg::KillTimer(unsigned /*timerId*/) { m_tickTimer.stop(); }

int CBrindelDlg::GetSliderPos() { return m_sliderSpeed->value(); }

void CBrindelDlg::PushMembersToControls() { UpdateData(false); }

void CBrindelDlg::ShowIndicator(Indicator indicator, bool show) {
  if (QWidget* picture = GetDlgItem(PictureOf(indicator).controlId)) picture->setVisible(show);
}

// Screen readers hear the phase once all seven are set, never a half-set one.
void CBrindelDlg::PhaseShown(const SignalState& state) {
  const QString description = QString::fromStdString(DescribeState(state));
  if (description == accessibleDescription()) return;
  setAccessibleDescription(description);
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void CBrindelDlg::ShowMessageBox(const MessageBoxRequest& request) {
  // No owner window, one OK button, no icon; the nested loop keeps ticks coming.
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  // The detail names a device taken from the settings file: escaped, so it is
  // shown as written and never read as markup.
  if (!request.detail.empty()) {
    box.setInformativeText(QStringLiteral("<p>%1</p>").arg(QString::fromStdString(request.detail).toHtmlEscaped()));
  }
  box.exec();
}

}  // namespace brindel
