#include "brindel_dlg.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>

#include "dialog_fonts.h"
#include "drop_down_combo.h"
#include "load_bitmap.h"
#include "main_dialog_exchange.h"
#include "main_dialog_start.h"
#include "program_board_dlg.h"
#include "programmer_job.h"
#include "startup_values.h"
#include "indicator_pictures.h"
#include "state_codes.h"
#include "text_fit.h"
#include "timeline_window.h"
#include "window_menu.h"

namespace brindel {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The status font, smaller where the face given for it would cut or rewrap
// one of the five texts in the status line's box.
QFont StatusLineFont(const QWidget& statusLine) {
  std::vector<TextDemand> demands;
  for (const StatusTextLines& status : kStatusTextLines) demands.push_back({Text(status.text), status.lines});
  const QSize room = TextRoom(statusLine);
  return FittingFont(StatusFont(), demands, room.width(), room.height());
}

}  // namespace

CBrindelDlg::CBrindelDlg(QWidget* parent)
    : CBDialog(parent), TargetPolling(static_cast<PollingHost&>(*this)), m_hIcon(LoadIconBitmaps(IDR_MAINFRAME)) {
  // A top-level window of its own (task-bar entry) with a caption but no
  // system menu: no close, minimise or maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_controls = CreateDialogControls(*this, kBrindelDialog);
  for (const IndicatorInfo& indicator : kIndicators) {
    if (QWidget* picture = GetDlgItem(indicator.controlId)) picture->setAccessibleName(QString::fromUtf8(indicator.name));
  }
  m_comm.SetMessageBoxHost(this);
  m_portSource = [this] {
    platform::PortScanRoots roots;
    roots.settingsFile = m_comm.SettingsFile();
    return platform::ListSerialPorts(roots);
  };
  m_programming.builtIn = ProgrammerJobFactory(m_comm.SettingsFile());
  m_programming.withFile = FileProgrammerJobFactory(m_comm.SettingsFile());
  m_programming.chooseFile = [this] { return ChooseFileInADialog(); };
  ConnectHandlers();
  ConnectKeys();
  SetObserver(&m_lesson);
  OnInitDialog();
}

CBrindelDlg::~CBrindelDlg() { SetObserver(nullptr); }

int CBrindelDlg::DoModal() { return exec(); }

// The tick, RUN, STOP, Close and the port list, each to its handler.
void CBrindelDlg::ConnectHandlers() {
  connect(&m_tickTimer, &QTimer::timeout, this, [this] { OnTimer(kTickTimerId); });
  const auto onClick = [this](int controlId, auto handler) {
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(controlId)))
      connect(button, &QAbstractButton::clicked, this, handler);
  };
  // Lambdas: OnRun and OnStop belong to a base that is no QObject.
  onClick(IDC_RUN, [this] { OnRun(); });
  onClick(IDC_STOP, [this] { OnStop(); });
  onClick(IDOK, [this] { OnOK(); });
  if (auto* combo = qobject_cast<DropDownComboBox*>(GetDlgItem(IDC_PORT))) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnSelchangePort(); });
    connect(combo, &DropDownComboBox::droppingDown, this, [this] { OnDropdownPort(); });
  }
}

// F5, Shift+F5 and the menu's keys work wherever the focus is in the window;
// screen readers tell the buttons' keys with what they do.
void CBrindelDlg::ConnectKeys() {
  struct Binding {
    QKeySequence keys;
    Key key;
    KeyModifiers modifiers;
  };
  const Binding bindings[] = {
      {QKeySequence(Qt::Key_F5), Key::F5, {}},
      {QKeySequence(Qt::SHIFT | Qt::Key_F5), Key::F5, {.shift = true}},
      {QKeySequence(Qt::SHIFT | Qt::Key_F10), Key::F10, {.shift = true}},
      {QKeySequence(Qt::Key_F7), Key::F7, {}},
      {QKeySequence(Qt::Key_Menu), Key::Menu, {}},
  };
  for (const Binding& binding : bindings) {
    auto* shortcut = new QShortcut(binding.keys, this);
    const WindowKey action = KeyAction(binding.key, binding.modifiers);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
      switch (action) {
        case WindowKey::Run:
          ClickButton(IDC_RUN);
          break;
        case WindowKey::Stop:
          ClickButton(IDC_STOP);
          break;
        case WindowKey::OpenMenu: {
          // Below the control with the focus, as keyboard menus open.
          const QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
          OpenContextMenu(focus->mapToGlobal(QPoint(0, focus->height())));
          break;
        }
        case WindowKey::Timeline:
          OnTimeline();
          break;
        case WindowKey::None:
          break;
      }
    });
  }
  for (const auto& [id, help] : {std::pair{IDC_RUN, kRunHelp}, std::pair{IDC_STOP, kStopHelp}}) {
    if (QWidget* button = GetDlgItem(id)) {
      button->setAccessibleDescription(Text(help));
      button->setToolTip(Text(help));
    }
  }
}

void CBrindelDlg::ClickButton(int controlId) {
  if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(controlId))) button->click();
}

void CBrindelDlg::contextMenuEvent(QContextMenuEvent* event) {
  OpenContextMenu(event->globalPos());
  event->accept();
}

QMenu* CBrindelDlg::OpenContextMenu(const QPoint& globalPos) {
  // One menu at a time: the platform may turn the Menu key into an event as well.
  if (QMenu* shown = ContextMenu()) return shown;
  // A closed menu goes: each opening names the port as it is then.
  if (m_menu != nullptr) m_menu->deleteLater();
  m_menu = new QMenu(this);
  m_menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const MenuEntry& entry : WindowMenuEntries(m_comm.ReadPortSetting(), {.timeline = true, .simulator = true})) {
    if (entry.separatorBefore) m_menu->addSeparator();
    QAction* action = m_menu->addAction(QString::fromStdString(entry.text));
    const MenuCommand command = entry.command;
    // Queued: the menu is gone before a box or the progress window opens.
    connect(action, &QAction::triggered, this, [this, command] {
      QMetaObject::invokeMethod(this, [this, command] {
        switch (command) {
          case MenuCommand::Run:
            ClickButton(IDC_RUN);
            break;
          case MenuCommand::Stop:
            ClickButton(IDC_STOP);
            break;
          case MenuCommand::ProgramBoard:
            OnProgramBoard();
            break;
          case MenuCommand::ProgramBoardWithFile:
            OnProgramBoardWithFile();
            break;
          case MenuCommand::TrySimulatedBoard:
            OnTrySimulatedBoard();
            break;
          case MenuCommand::About:
            OnAbout();
            break;
          case MenuCommand::Timeline:
            OnTimeline();
            break;
          case MenuCommand::SaveSession:
            ChooseAndSaveSession(this, m_lesson);
            break;
        }
      }, Qt::QueuedConnection);
    });
  }
  m_menu->popup(globalPos);
  return m_menu;
}

QMenu* CBrindelDlg::ContextMenu() const { return m_menu != nullptr && m_menu->isVisible() ? m_menu : nullptr; }

bool CBrindelDlg::PortFreedForProgramming(const std::string& port) {
  if (!IsPolling()) return true;
  QMessageBox ask(QMessageBox::Question, Text(kStopFirstCaption), QString::fromStdString(StopFirstText(port)),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  ask.setTextFormat(Qt::PlainText);
  ask.setDefaultButton(QMessageBox::Cancel);
  if (ask.exec() != QMessageBox::Ok) return false;
  ClickButton(IDC_STOP);
  return true;
}

void CBrindelDlg::RunProgramming(std::unique_ptr<BoardJob> job) {
  CProgramBoardDlg progress(std::move(job), this);
  progress.exec();
}

void CBrindelDlg::OnProgramBoard() {
  if (auto job = m_programming.BuiltInJob(m_comm.ReadPortSetting(), FreePort())) RunProgramming(std::move(job));
}

void CBrindelDlg::OnProgramBoardWithFile() {
  if (auto job = m_programming.FileJob(m_comm.ReadPortSetting(), FreePort())) RunProgramming(std::move(job));
}

void CBrindelDlg::OnTrySimulatedBoard() {
  if (!m_programming.chooseFile) return;
  const std::optional<std::filesystem::path> file = m_programming.chooseFile();
  if (!file) return;
  // The old chip goes with its line: polling it would only find it gone.
  if (IsPolling()) ClickButton(IDC_STOP);
  std::string error;
  std::unique_ptr<SimulatedChip> chip = SimulatedChip::Start(*file, &error);
  if (!chip) {
    QMessageBox box(QMessageBox::Warning, Text(kSimulateFileCaption), QString::fromStdString(error), QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  AttachSimulatedChip(std::move(chip));
}

void CBrindelDlg::AttachSimulatedChip(std::unique_ptr<SimulatedChip> chip) {
  if (IsPolling()) ClickButton(IDC_STOP);
  m_comm.SetPortOverride(chip->LinePath());
  SetCaption(SimulatedChipCaption(chip->Firmware()));
  m_chipPanel.reset();
  m_chipPanel = std::make_unique<CSimulatedChipPanel>(std::move(chip), [this] { return IsPolling(); }, this);
}

ProgrammingEntries::PortFreer CBrindelDlg::FreePort() {
  return [this](const std::string& port) { return PortFreedForProgramming(port); };
}

std::optional<std::filesystem::path> CBrindelDlg::ChooseFileInADialog() {
  const QString picked = QFileDialog::getOpenFileName(this, Text(kFirmwareFileCaption), m_lastFileFolder,
                                                      "Intel HEX (*.hex *.ihx);;All files (*)");
  if (picked.isEmpty()) return std::nullopt;
  m_lastFileFolder = QFileInfo(picked).absolutePath();
  return std::filesystem::path(QFile::encodeName(picked).toStdString());
}

void CBrindelDlg::OnAbout() {
  QMessageBox about(QMessageBox::Information, Text(kAboutCaption), QString::fromStdString(AboutText(kLinuxDocFolder)),
                    QMessageBox::Ok, this);
  about.setTextFormat(Qt::PlainText);
  about.exec();
}

void CBrindelDlg::OnTimeline() {
  if (!m_timelineWindow) m_timelineWindow = std::make_unique<TimelineWindow>(m_lesson, this);
  m_timelineWindow->show();
  m_timelineWindow->raise();
  m_timelineWindow->activateWindow();
}

void CBrindelDlg::PlayWhenShown() {
  // Queued: it runs once the dialog's loop does, after the window shows.
  QTimer::singleShot(0, this, [this] {
    OnTimeline();
    ClickButton(IDC_RUN);
  });
}

QWidget* CBrindelDlg::TimelineWindowShown() const { return m_timelineWindow.get(); }

void CBrindelDlg::paintEvent(QPaintEvent* event) {
  CBDialog::paintEvent(event);
  if (m_iconComplete) return;
  m_iconComplete = true;
  // The icon's large sizes need the toolkit's PNG loader: after the first frame.
  QTimer::singleShot(0, this, [this] {
    AddIconPngImages(m_hIcon, IDR_MAINFRAME);
    setWindowIcon(m_hIcon);
    FitStatusFont();
  });
}

void CBrindelDlg::DoDataExchange(CDataExchange& dx) { ExchangeMainDialog(*this, dx); }

void CBrindelDlg::FitStatusFont() {
  if (!m_statusFitDue) return;
  m_statusFitDue = false;
  m_staticStatus->setFont(StatusLineFont(*m_staticStatus));
}

void CBrindelDlg::UpdateData(bool saveAndValidate) {
  if (!saveAndValidate && !m_strStatus.empty()) FitStatusFont();
  CDataExchange dx{m_controls, saveAndValidate};
  DoDataExchange(dx);
  // Members and controls agree now, whichever way the exchange went.
  m_pushed.Note(m_strStatus, m_nSpeed);
}

bool CBrindelDlg::OnInitDialog() {
  UpdateData(false);
  StartMainDialog(*this);
  // The first tab stop takes the focus.
  if (QWidget* close = GetDlgItem(IDOK)) close->setFocus();
  return true;
}

void CBrindelDlg::SetCaption(std::string_view caption) { setWindowTitle(Text(caption)); }

void CBrindelDlg::TakeStartStep(const StartStep& step) {
  switch (step.kind) {
    case StartStep::Kind::WindowIcons:
      setWindowIcon(m_hIcon);
      break;
    case StartStep::Kind::StatusFont:
      m_statusFitDue = true;
      if (m_staticStatus->text().isEmpty()) {
        m_staticStatus->setFont(StatusFont());
      } else {
        FitStatusFont();
      }
      break;
    case StartStep::Kind::PortEntry:
      m_comboPort->setCurrentIndex(step.first);
      break;
    case StartStep::Kind::SpeedRange:
      m_sliderSpeed->setRange(step.first, step.second);
      break;
    case StartStep::Kind::SpeedPosition:
      m_sliderSpeed->setValue(step.first);
      break;
    case StartStep::Kind::Background:
      m_bmpBackground = LoadBitmap(step.first, devicePixelRatioF());
      break;
  }
}

void CBrindelDlg::OnSelchangePort() { m_comm.m_strPort = m_portChoices.PortNameAt(m_comboPort->currentIndex()); }

void CBrindelDlg::OnDropdownPort() {
  const int selected = m_portChoices.Refresh(m_comboPort->currentIndex(), m_portSource());
  // Only the items change, not the choice: OnSelchangePort must not run.
  const QSignalBlocker quiet(m_comboPort);
  const std::vector<PortChoice>& entries = m_portChoices.Entries();
  for (int index = 0; index < static_cast<int>(entries.size()); ++index) {
    const PortChoice& entry = entries[static_cast<std::size_t>(index)];
    if (index == m_comboPort->count()) m_comboPort->addItem({});
    m_comboPort->setItemText(index, QString::fromStdString(entry.label));
    m_comboPort->setItemData(index, entry.description.empty() ? QVariant() : QString::fromStdString(entry.description),
                             DropDownComboBox::kDescriptionRole);
  }
  while (m_comboPort->count() > static_cast<int>(entries.size())) m_comboPort->removeItem(m_comboPort->count() - 1);
  m_comboPort->setCurrentIndex(selected);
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

// Most ticks change neither: then no text is converted or set.
void CBrindelDlg::PushMembersToControls() {
  if (m_pushed.Differ(m_strStatus, m_nSpeed)) UpdateData(false);
}

// A picture already shown or hidden as asked is left alone; its own state
// counts, whoever set it.
void CBrindelDlg::ShowIndicator(Indicator indicator, bool show) {
  QWidget* picture = GetDlgItem(PictureOf(indicator).controlId);
  if (picture == nullptr) return;
  if (picture->testAttribute(Qt::WA_WState_ExplicitShowHide) && picture->isHidden() != show) return;
  picture->setVisible(show);
}

// Screen readers hear the phase once all seven are set, never a half-set one.
void CBrindelDlg::PhaseShown(const SignalState& state) {
  if (!m_phase.Changed(state)) return;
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
