// The program's one window: the signal picture with its seven indicators, the
// port choice, RUN and STOP, the speed slider and the status line. The polling
// rules come from TargetPolling; this class supplies the window they drive.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "b_dialog.h"
#include "board_job.h"
#include "simulated_chip_panel.h"
#include "data_exchange.h"
#include "dialog_builder.h"
#include "lesson_session.h"
#include "message_box.h"
#include "port_choices.h"
#include "shown_on_screen.h"
#include "target_polling.h"

class QComboBox;
namespace brindel {
class TimelineWindow;
}
class QLabel;
class QSlider;

namespace brindel {

struct StartStep;

class CBrindelDlg : public CBDialog,
                    private PollingHost,
                    private MessageBoxHost,
                    public TargetPolling {
  Q_OBJECT

 public:
  explicit CBrindelDlg(QWidget* parent = nullptr);
  ~CBrindelDlg() override;

  // Runs the window modally; returns the QDialog result.
  int DoModal();

  // Pushes m_strStatus and m_nSpeed into the controls (false) or reads them back (true).
  void UpdateData(bool saveAndValidate);

  // The control with this template ID, or nullptr.
  [[nodiscard]] QWidget* GetDlgItem(int id) const { return m_controls.Item(id); }
  // Every control with its template row, in template order.
  [[nodiscard]] const DialogControls& Controls() const { return m_controls; }

  // Shows a state code on the indicators; invalid codes change nothing.
  void UpdateIndicators(signed char code);

  // Replaces the template's caption ("Brindel").
  void SetCaption(std::string_view caption);

  // The window's timer ends with the window, as the platform's does.
  void done(int result) override;

  // Handler of the port list's selection change.
  void OnSelchangePort();
  // Handler of the port list dropping down: lists the ports present now.
  void OnDropdownPort();

  // Where the port list's ports come from; the machine's own by default.
  using PortSource = std::function<std::vector<platform::PortInfo>()>;
  void SetPortSource(PortSource source) { m_portSource = std::move(source); }

  // The context menu (right click, the Menu key, Shift+F10) at a place on the
  // screen; it names the port RUN would open now. Returns the menu, shown.
  QMenu* OpenContextMenu(const QPoint& globalPos);
  // The menu while it is shown, else nullptr.
  [[nodiscard]] QMenu* ContextMenu() const;
  // The menu's entries' handlers.
  void OnProgramBoard();
  void OnProgramBoardWithFile();
  // "Try a firmware on the simulated board": a file, then the chip runs it.
  void OnTrySimulatedBoard();
  void OnAbout();
  // "Timeline and checks" (F7): opens the second window, or brings it up.
  void OnTimeline();
  // --replay: once the window runs, RUN is pressed and the timeline opened.
  void PlayWhenShown();
  // The second window once opened, else nullptr.
  [[nodiscard]] QWidget* TimelineWindowShown() const;
  // What the timeline window shows, kept from the window's start.
  [[nodiscard]] const timeline::LessonSession& Lesson() const { return m_lesson; }
  // From now on the COM entries reach this simulated chip, whose LEDs are
  // shown beside the window; the caption says so. Replaces an earlier one.
  void AttachSimulatedChip(std::unique_ptr<SimulatedChip> chip);
  // The simulated chip's window while one runs, else nullptr.
  [[nodiscard]] CSimulatedChipPanel* SimulatedChipPanel() const { return m_chipPanel.get(); }
  // Polling runs from RUN to STOP (the tick timer is armed).
  [[nodiscard]] bool IsPolling() const { return m_tickTimer.isActive(); }
  // What programming the board runs; the built-in firmware writer by default.
  void SetBoardJobFactory(BoardJobFactory factory) { m_programming.builtIn = std::move(factory); }
  // The same for a file, which the programmer checks before it opens the port.
  void SetFileJobFactory(FileJobFactory factory) { m_programming.withFile = std::move(factory); }
  // Asks for the firmware file; nothing when the user cancels. A file dialog
  // by default.
  void SetFirmwareFileChooser(std::function<std::optional<std::filesystem::path>()> chooser) {
    m_programming.chooseFile = std::move(chooser);
  }

  QIcon m_hIcon;
  QLabel* m_picGreen = nullptr;
  QLabel* m_picRed = nullptr;
  QLabel* m_picAmber = nullptr;
  QLabel* m_picWalk = nullptr;
  QLabel* m_picDontWalk = nullptr;
  QLabel* m_picPedDark = nullptr;
  QLabel* m_picLampsDark = nullptr;
  // m_nSpeed, m_strStatus, m_comm and m_nNoReplyTicks come from TargetPolling.
  QSlider* m_sliderSpeed = nullptr;
  QComboBox* m_comboPort = nullptr;
  QLabel* m_staticStatus = nullptr;

  // One of the start steps (main_dialog_start.h takes them in order).
  void TakeStartStep(const StartStep& step);

 protected:
  void DoDataExchange(CDataExchange& dx);
  bool OnInitDialog();
  // Right click, and the Menu key where the platform turns it into this event.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ConnectHandlers();
  void ConnectKeys();
  void OnOK();
  // Clicks RUN or STOP as the user would.
  void ClickButton(int controlId);
  // While polling runs, asks to stop it; false when the user keeps it.
  bool PortFreedForProgramming(const std::string& port);
  // The progress window on a job, until it is closed.
  void RunProgramming(std::unique_ptr<BoardJob> job);
  ProgrammingEntries::PortFreer FreePort();
  std::optional<std::filesystem::path> ChooseFileInADialog();

  // PollingHost
  void SetTimer(unsigned timerId, int periodMs) override;
  void KillTimer(unsigned timerId) override;
  int GetSliderPos() override;
  void PushMembersToControls() override;
  void ShowIndicator(Indicator indicator, bool show) override;
  void PhaseShown(const SignalState& state) override;
  // MessageBoxHost
  void ShowMessageBox(const MessageBoxRequest& request) override;

  DialogControls m_controls;
  PortChoices m_portChoices;
  PortSource m_portSource;
  QTimer m_tickTimer;  // the one window timer, kTickTimerId
  QPointer<QMenu> m_menu;  // the context menu last opened, until it is deleted
  ShownPhase m_phase;       // the phase screen readers were told
  PushedMembers m_pushed;   // what the status line and the slider hold now
  bool m_iconComplete = false;  // the icon's PNG sizes added (after the first paint)
  // The status line's font is fitted to its five texts (which shapes each in
  // the bold face) after the first paint, or before its first text if that
  // comes sooner: the empty line of a window just opened does not need it.
  bool m_statusFitDue = false;
  void FitStatusFont();
  // What the timeline window shows; polling tells it every RUN, poll and STOP.
  timeline::LessonSession m_lesson;
  // Declared after m_lesson, so it goes first.
  std::unique_ptr<TimelineWindow> m_timelineWindow;
  ProgrammingEntries m_programming;
  std::unique_ptr<CSimulatedChipPanel> m_chipPanel;
  QString m_lastFileFolder;  // where the chooser opens next
};

}  // namespace brindel
