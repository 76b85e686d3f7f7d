#include "brindel_dlg.h"

#include <commctrl.h>

#include <string>

#include "data_exchange.h"
#include "dialog_template.h"
#include "port_selection.h"
#include "startup_values.h"
#include "state_codes.h"

namespace brindel::win32 {
namespace {

constexpr int kStatusPointSizeTenths = 100;
constexpr const char* kStatusFontFace = "Arial Bold";

CBrindelDlg& Dlg(CDialog& dlg) { return static_cast<CBrindelDlg&>(dlg); }

// A font of a size in tenths of a point on the screen, as the platform's
// CreatePointFont makes it, in bold.
FontHandle CreatePointFont(int pointSizeTenths, const char* face) {
  LOGFONTA font{};
  HDC screen = ::GetDC(nullptr);
  font.lfHeight = -::MulDiv(pointSizeTenths, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
  ::ReleaseDC(nullptr, screen);
  font.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
  // Where the named face is missing (Wine ships no Arial), the stand-in
  // still comes bold.
  font.lfWeight = FW_BOLD;
  return FontHandle(::CreateFontIndirectA(&font));
}

}  // namespace

// The dialog's messages; the erase message comes from CBDialog's map.
const MessageMap CBrindelDlg::kMessageMap{
    &CBDialog::kMessageMap,
    [] {
      static constexpr std::array<MessageMapEntry, 6> entries = {{
          {WM_PAINT, 0, 0, [](CDialog& dlg, WPARAM, LPARAM) -> LRESULT { Dlg(dlg).OnPaint(); return 0; }},
          {WM_QUERYDRAGICON, 0, 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> LRESULT {
             return reinterpret_cast<LRESULT>(Dlg(dlg).OnQueryDragIcon());
           }},
          {WM_TIMER, 0, 0,
           [](CDialog& dlg, WPARAM wParam, LPARAM) -> LRESULT {
             Dlg(dlg).OnTimer(static_cast<unsigned>(wParam));
             return 0;
           }},
          {WM_COMMAND, IDC_RUN, BN_CLICKED, [](CDialog& dlg, WPARAM, LPARAM) -> LRESULT { Dlg(dlg).OnRun(); return 0; }},
          {WM_COMMAND, IDC_STOP, BN_CLICKED, [](CDialog& dlg, WPARAM, LPARAM) -> LRESULT { Dlg(dlg).OnStop(); return 0; }},
          {WM_COMMAND, IDC_PORT, CBN_SELCHANGE,
           [](CDialog& dlg, WPARAM, LPARAM) -> LRESULT { Dlg(dlg).OnSelchangePort(); return 0; }},
      }};
      return std::span<const MessageMapEntry>(entries);
    }(),
};

const MessageMap* CBrindelDlg::GetMessageMap() const { return &kMessageMap; }

CBrindelDlg::CBrindelDlg(HWND parent)
    : CBDialog(kBrindelDialog, parent),
      TargetPolling(static_cast<PollingHost&>(*this)),
      m_hIcon(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
  m_comm.SetMessageBoxHost(this);
}

void CBrindelDlg::DoDataExchange(bool saveAndValidate) {
  CDataExchange dx{m_hWnd, saveAndValidate};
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

BOOL CBrindelDlg::OnInitDialog() {
  CBDialog::OnInitDialog();

  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  m_fontStatus = CreatePointFont(kStatusPointSizeTenths, kStatusFontFace);
  ::SendMessageW(m_staticStatus, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontStatus.get()), TRUE);

  ::SendMessageW(m_comboPort, CB_SETCURSEL, kDefaultPortIndex, 0);
  m_comm.m_strPort = std::string(kDefaultPortName);

  m_nNoReplyTicks = 0;

  ::SendMessageW(m_sliderSpeed, TBM_SETRANGE, FALSE, MAKELPARAM(kSpeedMin, kSpeedMax));
  ::SendMessageW(m_sliderSpeed, TBM_SETPOS, TRUE, kInitialSpeed);

  UpdateIndicators(kInitialStateCode);

  m_nBackgroundMode = TopLeft;
  m_bmpBackground.reset(::LoadBitmapW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_BACKGROUND)));
  return TRUE;
}

void CBrindelDlg::OnPaint() {
  if (!::IsIconic(m_hWnd)) {
    Default();
    return;
  }
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &paint);
}

void CBrindelDlg::OnSelchangePort() {
  const auto index = static_cast<int>(::SendMessageW(m_comboPort, CB_GETCURSEL, 0, 0));
  m_comm.m_strPort = std::string(PortNameForSelection(index));
}

void CBrindelDlg::UpdateIndicators(signed char code) {
  brindel::UpdateIndicators(static_cast<IndicatorHost&>(*this), code);
}

void CBrindelDlg::SetTimer(unsigned timerId, int periodMs) {
  ::SetTimer(m_hWnd, timerId, static_cast<UINT>(periodMs), nullptr);
}

void CBrindelDlg::KillTimer(unsigned timerId) { ::KillTimer(m_hWnd, timerId); }

int CBrindelDlg::GetSliderPos() { return static_cast<int>(::SendMessageW(m_sliderSpeed, TBM_GETPOS, 0, 0)); }

void CBrindelDlg::PushMembersToControls() { UpdateData(false); }

void CBrindelDlg::ShowIndicator(Indicator indicator, bool show) {
  ::ShowWindow(GetDlgItem(PictureOf(indicator).controlId), show ? SW_SHOWNORMAL : SW_HIDE);
}

void CBrindelDlg::ShowMessageBox(const MessageBoxRequest& request) {
  std::string text = request.text;
  if (!request.detail.empty()) text += "\n\n" + request.detail;
  // No owner window, one OK button, no icon. Task-modal: the window takes no
  // clicks while the box is up, so a second RUN cannot start a second open
  // inside the first; its timer keeps ticking.
  ::MessageBoxA(nullptr, text.c_str(), request.caption.c_str(), MB_OK | MB_TASKMODAL);
}

}  // namespace brindel::win32
