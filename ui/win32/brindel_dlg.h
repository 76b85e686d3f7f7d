// The program's one window on Windows: template 102 with the signal picture,
// its seven indicators, the port choice, RUN and STOP, the speed slider and
// the status line. The polling rules come from TargetPolling.
#pragma once

#include <array>

#include "b_dialog.h"
#include "gdi_handles.h"
#include "message_box.h"
#include "target_polling.h"

namespace brindel::win32 {

class CBrindelDlg : public CBDialog, private PollingHost, private MessageBoxHost, public TargetPolling {
 public:
  explicit CBrindelDlg(HWND parent = nullptr);

  // Shows a state code on the indicators; invalid codes change nothing.
  void UpdateIndicators(signed char code);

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

 protected:
  const MessageMap* GetMessageMap() const override;
  void DoDataExchange(bool saveAndValidate) override;
  BOOL OnInitDialog() override;

 private:
  static const MessageMap kMessageMap;

  void OnPaint();
  HCURSOR OnQueryDragIcon() const { return m_hIcon; }
  void OnSelchangePort();

  // PollingHost
  void SetTimer(unsigned timerId, int periodMs) override;
  void KillTimer(unsigned timerId) override;
  int GetSliderPos() override;
  void PushMembersToControls() override;
  void ShowIndicator(Indicator indicator, bool show) override;
  // MessageBoxHost
  void ShowMessageBox(const MessageBoxRequest& request) override;

  FontHandle m_fontStatus;  // the status line's own font
};

}  // namespace brindel::win32
