#include "brindel_dlg.h"

#include <commctrl.h>

#include <string>

#include "box_while_disabled.h"
#include "data_exchange.h"
#include "dialog_template.h"
#include "dialog_template_win32.h"
#include "dpi_scaling.h"
#include "indicator_pictures.h"
#include "main_dialog_exchange.h"
#include "port_combo.h"
#include "port_list.h"
#include "startup_values.h"
#include "state_codes.h"

namespace brindel::win32 {
namespace {

constexpr int kStatusPointSizeTenths = 100;
constexpr const char* kStatusFontFace = "Arial Bold";

CBrindelDlg& Dlg(CDialog& dlg) { return static_cast<CBrindelDlg&>(dlg); }

// A font of a size in tenths of a point at the window's DPI, as the
// platform's CreatePointFont makes it, in bold.
FontHandle CreatePointFont(int pointSizeTenths, const char* face, int dpi) {
  LOGFONTA font{};
  font.lfHeight = -::MulDiv(pointSizeTenths, dpi, 720);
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
      static constexpr std::array<MessageMapEntry, 9> entries = {{
          {WM_PAINT, 0, 0, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { return Dlg(dlg).OnPaint(); }},
          {WM_QUERYDRAGICON, 0, 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult {
             return reinterpret_cast<LRESULT>(Dlg(dlg).OnQueryDragIcon());
           }},
          {WM_TIMER, 0, 0,
           [](CDialog& dlg, WPARAM wParam, LPARAM) -> HandlerResult {
             Dlg(dlg).OnTimer(static_cast<unsigned>(wParam));
             return 0;
           }},
          {WM_DPICHANGED, 0, 0,
           [](CDialog& dlg, WPARAM wParam, LPARAM lParam) -> HandlerResult {
             Dlg(dlg).OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
             return 0;
           }},
          {WM_DESTROY, 0, 0, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnDestroy(); return kDefault; }},
          {WM_COMMAND, IDC_RUN, BN_CLICKED, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnRun(); return 0; }},
          {WM_COMMAND, IDC_STOP, BN_CLICKED, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnStop(); return 0; }},
          {WM_COMMAND, IDC_PORT, CBN_SELCHANGE,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnSelchangePort(); return 0; }},
          {WM_COMMAND, IDC_PORT, CBN_DROPDOWN,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnDropdownPort(); return 0; }},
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
  ExchangeMainDialog(*this, dx);
}

BOOL CBrindelDlg::OnInitDialog() {
  CBDialog::OnInitDialog();

  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  const int dpi = WindowDpi(m_hWnd);
  m_fontStatus = CreatePointFont(kStatusPointSizeTenths, kStatusFontFace, dpi);
  ::SendMessageW(m_staticStatus, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontStatus.get()), TRUE);

  ::SendMessageW(m_comboPort, CB_SETCURSEL, kDefaultPortIndex, 0);
  m_comm.m_strPort = std::string(kDefaultPortName);

  m_nNoReplyTicks = 0;

  ::SendMessageW(m_sliderSpeed, TBM_SETRANGE, FALSE, MAKELPARAM(kSpeedMin, kSpeedMax));
  ::SendMessageW(m_sliderSpeed, TBM_SETPOS, TRUE, kInitialSpeed);

  UpdateIndicators(kInitialStateCode);

  m_nBackgroundMode = TopLeft;
  m_bmpBackground = LoadBitmapForDpi(::GetModuleHandleW(nullptr), IDB_BACKGROUND, dpi);

  NamePictures();
  TakeOverDpiChanges(m_hWnd);
  ShowPicturesAtDpi(dpi);
  PlaceControlsForDpi(m_hWnd, kBrindelDialog, dpi);
  return TRUE;
}

void CBrindelDlg::NamePictures() {
  for (const IndicatorInfo& indicator : kIndicators) SetPictureName(GetDlgItem(indicator.controlId), indicator.name);
  // The pictures without an ID of their own (the banner).
  const std::vector<HWND> children = ChildWindows(m_hWnd);
  for (std::size_t i = 0; i < children.size() && i < kBrindelDialog.controls.size(); ++i) {
    const ControlTemplate& row = kBrindelDialog.controls[i];
    if (row.kind == ControlKind::Picture && row.id == IDC_STATIC) SetPictureName(children[i], std::string(row.accessibleName));
  }
}

void CBrindelDlg::ShowPicturesAtDpi(int dpi) {
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  const std::vector<HWND> children = ChildWindows(m_hWnd);
  std::size_t picture = 0;
  for (std::size_t i = 0; i < children.size() && i < kBrindelDialog.controls.size(); ++i) {
    const ControlTemplate& row = kBrindelDialog.controls[i];
    if (row.kind != ControlKind::Picture) continue;
    if (picture == m_pictureBitmaps.size()) m_pictureBitmaps.emplace_back();
    if (BitmapHandle bitmap = LoadBitmapForDpi(module, row.bitmapId, dpi)) {
      auto* previous = reinterpret_cast<HBITMAP>(
          ::SendMessageW(children[i], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.get())));
      // The bitmap the template loaded is the program's to delete once replaced.
      if (!m_pictureBitmaps[picture] && previous != nullptr) ::DeleteObject(previous);
      m_pictureBitmaps[picture] = std::move(bitmap);
    }
    ++picture;
  }
}

void CBrindelDlg::OnDpiChanged(int dpi, const RECT& suggested) {
  // The dialog font and the status font at the new size, for every control.
  m_fontDialog = DialogFontForDpi(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)), kBrindelDialog, dpi);
  m_fontStatus = CreatePointFont(kStatusPointSizeTenths, kStatusFontFace, dpi);
  for (HWND child : ChildWindows(m_hWnd)) {
    HFONT font = child == m_staticStatus ? m_fontStatus.get() : m_fontDialog.get();
    if (font != nullptr) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

  m_bmpBackground = LoadBitmapForDpi(::GetModuleHandleW(nullptr), IDB_BACKGROUND, dpi);
  ShowPicturesAtDpi(dpi);
  // Where the system suggests, at the size this DPI gives the layout.
  ::SetWindowPos(m_hWnd, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControlsForDpi(m_hWnd, kBrindelDialog, dpi);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CBrindelDlg::OnDestroy() { m_phase.Clear(m_hWnd); }

HandlerResult CBrindelDlg::OnPaint() {
  if (!::IsIconic(m_hWnd)) return kDefault;
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

void CBrindelDlg::OnSelchangePort() {
  const auto index = static_cast<int>(::SendMessageW(m_comboPort, CB_GETCURSEL, 0, 0));
  m_comm.m_strPort = m_portChoices.PortNameAt(index);
}

void CBrindelDlg::OnDropdownPort() {
  const auto current = static_cast<int>(::SendMessageW(m_comboPort, CB_GETCURSEL, 0, 0));
  const int selected = m_portChoices.Refresh(current, platform::ListSerialPorts({}));
  ShowPortChoices(m_comboPort, m_portChoices.Entries(), selected);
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

void CBrindelDlg::PhaseShown(const SignalState& state) { m_phase.Set(m_hWnd, DescribeState(state)); }

void CBrindelDlg::ShowMessageBox(const MessageBoxRequest& request) {
  std::string text = request.text;
  if (!request.detail.empty()) text += "\n\n" + request.detail;
  // No owner window, one OK button, no icon. The window takes no input while
  // the box is up, so a second RUN cannot start a second open inside the
  // first; its timer keeps ticking, and it has the focus again afterwards.
  MessageBoxWhileDisabled(m_hWnd, text.c_str(), request.caption.c_str(), MB_OK);
}

}  // namespace brindel::win32
