// The program's one window on Windows: template 102 with the signal picture,
// its seven indicators, the port choice, RUN and STOP, the speed slider and
// the status line. The polling rules come from TargetPolling.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accessible_text.h"
#include "b_dialog.h"
#include "board_job.h"
#include "gdi_handles.h"
#include "lesson_session.h"
#include "message_box.h"
#include "port_choices.h"
#include "shown_on_screen.h"
#include "simulated_chip.h"
#include "target_polling.h"
#include "timer_resolution.h"
#include "window_menu.h"

namespace brindel {
struct StartStep;
}  // namespace brindel

namespace brindel::win32 {

class CSimulatedChipPanel;
class CTimelineWindow;

class CBrindelDlg : public CBDialog, private PollingHost, private MessageBoxHost, public TargetPolling {
 public:
  explicit CBrindelDlg(HWND parent = nullptr);
  ~CBrindelDlg() override;

  // Shows a state code on the indicators; invalid codes change nothing.
  void UpdateIndicators(signed char code);

  // Replaces the template's caption ("Brindel"), now or when the window opens.
  void SetCaption(std::string_view caption);

  // The phase shown, in words ("Red lamp, walk"), as screen readers get it.
  [[nodiscard]] const std::string& PhaseText() const { return m_phase.Text(); }
  // What screen readers say RUN and STOP do.
  [[nodiscard]] const std::string& RunHelpText() const { return m_runHelp.Text(); }
  [[nodiscard]] const std::string& StopHelpText() const { return m_stopHelp.Text(); }

  // Polling runs from RUN to STOP (the tick timer is armed).
  [[nodiscard]] bool IsPolling() const { return m_bPolling; }
  // What programming the board runs; the built-in firmware writer by default.
  void SetBoardJobFactory(BoardJobFactory factory) { m_programming.builtIn = std::move(factory); }
  // The same for a file, which the programmer checks before it opens the port.
  void SetFileJobFactory(FileJobFactory factory) { m_programming.withFile = std::move(factory); }
  // Asks for the firmware file; nothing when the user cancels. The system's
  // Open dialog by default.
  void SetFirmwareFileChooser(std::function<std::optional<std::filesystem::path>()> chooser) {
    m_programming.chooseFile = std::move(chooser);
  }

  // The context menu at a point on the screen (right click, Menu key,
  // Shift+F10); it names the port RUN would open now.
  void OnContextMenu(POINT screen);
  void OnProgramBoard();
  void OnProgramBoardWithFile();
  void OnAbout();
  // "Timeline and checks" (F7): opens the second window, or brings it up.
  void OnTimeline();
  // --replay: once the dialog is up, the timeline opens and RUN is pressed.
  void PlayWhenShown() { m_playWhenShown = true; }
  // "Save the session...": the timeline window's CSV, asked where.
  void OnSaveSession();
  // "Try a firmware on the simulated board": a file, then the chip runs it.
  void OnTrySimulatedBoard();
  // The window polls this chip from now on (RUN opens its line whatever the
  // port), its caption says so and its LEDs show beside the lamps; a chip
  // before it goes (polling it is stopped first).
  void AttachSimulatedChip(std::unique_ptr<SimulatedChip> chip);
  // The chip's panel once a chip is attached, else nullptr.
  [[nodiscard]] CSimulatedChipPanel* SimulatedChipPanel() const { return m_chipPanel.get(); }
  // The second window once opened, else nullptr.
  [[nodiscard]] CTimelineWindow* TimelineWindowShown() const { return m_timelineWindow.get(); }
  // What the timeline window shows, kept from the window's start.
  [[nodiscard]] const timeline::LessonSession& Lesson() const { return m_lesson; }
  // A key pressed anywhere in the window: true when it was one of the window's own.
  bool OnWindowKey(UINT virtualKey);
  // What the key does in this window now (the modifiers as they are), and doing it.
  [[nodiscard]] WindowKey WindowKeyFor(UINT virtualKey) const;
  void DoWindowKey(WindowKey action);
  // WM_TIMER: the polling rules' tick, or the work put off until the first paint.
  void OnTimerMessage(unsigned timerId);

  HICON m_hIcon = nullptr;  // shared resource icon: never destroyed
  HWND m_picGreen = nullptr;
  HWND m_picRed = nullptr;
  HWND m_picAmber = nullptr;
  HWND m_picWalk = nullptr;
  HWND m_picDontWalk = nullptr;
  HWND m_picPedDark = nullptr;
  HWND m_picLampsDark = nullptr;
  // m_nSpeed, m_strStatus, m_comm and m_nNoReplyTicks come from TargetPolling.
  HWND m_sliderSpeed = nullptr;
  HWND m_comboPort = nullptr;
  HWND m_staticStatus = nullptr;

  // One of the start steps (main_dialog_start.h takes them in order).
  void TakeStartStep(const StartStep& step);

 protected:
  const MessageMap* GetMessageMap() const override;
  void DoDataExchange(bool saveAndValidate) override;
  // The window sets every picture itself, at its own depth and the window's DPI.
  [[nodiscard]] PictureBitmaps PictureSource() const override { return PictureBitmaps::SetByTheWindow; }
  BOOL OnInitDialog() override;

 private:
  static const MessageMap kMessageMap;

  HandlerResult OnPaint();
  HCURSOR OnQueryDragIcon() const { return m_hIcon; }
  void OnSelchangePort();
  void OnDropdownPort();
  // Moves to the suggested place and lays everything out again at the new DPI.
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnDestroy();

  void NamePictures();
  // Puts m_strCaption in the caption bar once the window is there.
  void ShowCaption();
  // Clicks RUN or STOP as the user would.
  void ClickButton(int controlId);
  // While polling runs, asks to stop it; false when the user keeps it.
  bool PortFreedForProgramming(const std::string& port);
  // The progress window on a job, until it is closed.
  void RunProgramming(std::unique_ptr<BoardJob> job);
  ProgrammingEntries::PortFreer FreePort();
  std::optional<std::filesystem::path> ChooseFileInADialog();
  // The panel beside the window for the chip attached last.
  void ShowChipPanel();
  // Gives every picture its bitmap as drawn for this DPI.
  void ShowPicturesAtDpi(int dpi);

  // PollingHost
  void SetTimer(unsigned timerId, int periodMs) override;
  void KillTimer(unsigned timerId) override;
  int GetSliderPos() override;
  void PushMembersToControls() override;
  void ShowIndicator(Indicator indicator, bool show) override;
  // The phase in words for screen readers, which the pictures cannot give;
  // polled codes reach it too, as they come through the same rule.
  void PhaseShown(const SignalState& state) override;
  // MessageBoxHost
  void ShowMessageBox(const MessageBoxRequest& request) override;

  FontHandle m_fontStatus;  // the status line's own font
  FontHandle m_fontDialog;  // the other controls' font once the DPI has changed
  // The pictures' bitmaps at the window's DPI, in template order.
  std::vector<BitmapHandle> m_pictureBitmaps;
  // Each indicator's picture, in Indicator order, looked up on first use:
  // under Wine GetDlgItem asks the server for the dialog's whole child list.
  std::array<HWND, kIndicatorCount> m_indicatorPictures{};
  // Once, after the first paint: the accessibility runtime starts.
  static constexpr unsigned kAfterFirstPaintTimerId = kTickTimerId + 1;
  AccessibleDescription m_phase;
  ShownPhase m_shownPhase;  // the phase screen readers were told
  PushedMembers m_pushed;   // what the status line and the slider hold now
  AccessibleDescription m_runHelp;
  AccessibleDescription m_stopHelp;
  bool m_bPolling = false;
  // The tick timer is re-armed after every tick for the time left until the
  // next is due on a steady clock, rather than left repeating: a repeating
  // SetTimer(100) on Windows' default clock ticks every 109.375 ms, and on a
  // busy machine later still, and its lateness adds up. With the system timer
  // at 1 ms while polling, each tick is within a millisecond of its time;
  // without it (not granted), ticks come 93.75 or 109.375 ms apart, 100 on
  // average. The board's repairs hold best for a timer that keeps its period.
  std::optional<TimerResolution> m_timerResolution;
  ProgrammingEntries m_programming;
  // F5, Shift+F5 and the menu's keys, seen before the control with the focus.
  struct KeyHook;
  std::shared_ptr<KeyHook> m_keyHook;
  PortChoices m_portChoices;  // what the port list's items stand for
  std::string m_strCaption;   // the caption to show instead of the template's, if any
  // What the timeline window shows; polling tells it every RUN, poll and STOP.
  timeline::LessonSession m_lesson;
  // Declared after m_lesson, so it goes first.
  std::unique_ptr<CTimelineWindow> m_timelineWindow;
  // The simulated chip and its panel (owning the chip), once one runs; a
  // chip attached before the window opened waits for it.
  std::unique_ptr<CSimulatedChipPanel> m_chipPanel;
  std::unique_ptr<SimulatedChip> m_pendingChip;
  bool m_playWhenShown = false;
};

}  // namespace brindel::win32
