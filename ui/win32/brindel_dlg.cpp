#include "brindel_dlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <cwchar>
#include <string>
#include <utility>

#include "about_box.h"
#include "box_while_disabled.h"
#include "data_exchange.h"
#include "dialog_template.h"
#include "dialog_template_win32.h"
#include "dpi_scaling.h"
#include "indicator_pictures.h"
#include "main_dialog_exchange.h"
#include "main_dialog_start.h"
#include "port_combo.h"
#include "port_list.h"
#include "program_board_dlg.h"
#include "program_path.h"
#include "simulated_chip_panel.h"
#include "programmer_job.h"
#include "wide_text.h"
#include "window_menu.h"
#include "startup_values.h"
#include "status_font.h"
#include "state_codes.h"
#include "timeline_window.h"

namespace brindel::win32 {
namespace {

using platform::Narrow;
using platform::Widen;

CBrindelDlg& Dlg(CDialog& dlg) { return static_cast<CBrindelDlg&>(dlg); }

// The window whose keys the keyboard hook looks at, on this thread.
thread_local CBrindelDlg* g_keyWindow = nullptr;

// A window key the keyboard hook has taken, posted to the window to be done.
constexpr UINT kWindowKeyMessage = WM_APP + 1;

bool ShiftDown() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// A keyboard hook sees each key as it is taken from the queue, before the
// dialog manager or the control with the focus, so the window's keys work
// whichever control has the focus. It runs for keys alone: a message filter
// hook, which would do as well, runs for every message the dialog's loop
// takes, and under Wine each run is three requests to the server, three
// times the work of a quiet tick's own system calls.
LRESULT CALLBACK FilterKeys(int code, WPARAM wParam, LPARAM lParam) {
  constexpr LPARAM kKeyReleased = LPARAM{1} << 31;
  if (code == HC_ACTION && g_keyWindow != nullptr && (lParam & kKeyReleased) == 0) {
    HWND dlg = g_keyWindow->GetSafeHwnd();
    // The key goes to the focus, or with none to the active window.
    HWND target = ::GetFocus();
    if (target == nullptr) target = ::GetActiveWindow();
    // An open menu takes its own keys.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    const bool inMenu = ::GetGUIThreadInfo(::GetCurrentThreadId(), &thread) && (thread.flags & GUI_INMENUMODE) != 0;
    if (target != nullptr && !inMenu && (target == dlg || ::IsChild(dlg, target))) {
      // Done once the key has left the queue: a menu opened in here would
      // take this very key from the queue in its own loop, and an F10 closes it.
      const WindowKey action = g_keyWindow->WindowKeyFor(static_cast<UINT>(wParam));
      if (action != WindowKey::None) {
        ::PostMessageW(dlg, kWindowKeyMessage, static_cast<WPARAM>(action), 0);
        return TRUE;
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Where the folder of this program is: an install keeps the firmware beside it.
std::string ProgramFolder() {
  std::wstring path = ProgramPath();
  if (path.empty()) return {};
  path.resize(path.find_last_of(L'\\') + 1);
  return Narrow(path);
}

}  // namespace

struct CBrindelDlg::KeyHook {
  explicit KeyHook(CBrindelDlg* window)
      : previous(std::exchange(g_keyWindow, window)),
        hook(::SetWindowsHookExW(WH_KEYBOARD, &FilterKeys, nullptr, ::GetCurrentThreadId())) {}
  ~KeyHook() {
    if (hook != nullptr) ::UnhookWindowsHookEx(hook);
    g_keyWindow = previous;
  }
  KeyHook(const KeyHook&) = delete;
  KeyHook& operator=(const KeyHook&) = delete;
  CBrindelDlg* previous;
  HHOOK hook;
};

// The dialog's messages; the erase message comes from CBDialog's map.
const MessageMap CBrindelDlg::kMessageMap{
    &CBDialog::kMessageMap,
    [] {
      static constexpr std::array<MessageMapEntry, 21> entries = {{
          {kWindowKeyMessage, 0, 0,
           [](CDialog& dlg, WPARAM wParam, LPARAM) -> HandlerResult {
             Dlg(dlg).DoWindowKey(static_cast<WindowKey>(wParam));
             return 0;
           }},
          {WM_PAINT, 0, 0, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { return Dlg(dlg).OnPaint(); }},
          {WM_QUERYDRAGICON, 0, 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult {
             return reinterpret_cast<LRESULT>(Dlg(dlg).OnQueryDragIcon());
           }},
          {WM_TIMER, 0, 0,
           [](CDialog& dlg, WPARAM wParam, LPARAM) -> HandlerResult {
             Dlg(dlg).OnTimerMessage(static_cast<unsigned>(wParam));
             return 0;
           }},
          {WM_DPICHANGED, 0, 0,
           [](CDialog& dlg, WPARAM wParam, LPARAM lParam) -> HandlerResult {
             Dlg(dlg).OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
             return 0;
           }},
          {WM_DRAWITEM, 0, 0,
           [](CDialog&, WPARAM wParam, LPARAM lParam) -> HandlerResult {
             if (wParam != IDC_PORT) return kDefault;
             DrawPortItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
             return TRUE;
           }},
          {WM_DESTROY, 0, 0, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnDestroy(); return kDefault; }},
          // The simulated chip's panel stays beside the window wherever it goes.
          {WM_WINDOWPOSCHANGED, 0, 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult {
             if (CSimulatedChipPanel* panel = Dlg(dlg).SimulatedChipPanel()) panel->PlaceBesideMain();
             return kDefault;
           }},
          {WM_COMMAND, IDC_RUN, BN_CLICKED, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnRun(); return 0; }},
          {WM_COMMAND, IDC_STOP, BN_CLICKED, [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnStop(); return 0; }},
          {WM_COMMAND, IDC_PORT, CBN_SELCHANGE,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnSelchangePort(); return 0; }},
          {WM_COMMAND, IDC_PORT, CBN_DROPDOWN,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnDropdownPort(); return 0; }},
          {WM_CONTEXTMENU, 0, 0,
           [](CDialog& dlg, WPARAM, LPARAM lParam) -> HandlerResult {
             Dlg(dlg).OnContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
             return 0;
           }},
          // The menu's commands: a menu sends WM_COMMAND with code 0, as a button's click.
          {WM_COMMAND, static_cast<int>(MenuCommand::Run), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult {
             Dlg(dlg).ClickButton(IDC_RUN);
             return 0;
           }},
          {WM_COMMAND, static_cast<int>(MenuCommand::Stop), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult {
             Dlg(dlg).ClickButton(IDC_STOP);
             return 0;
           }},
          {WM_COMMAND, static_cast<int>(MenuCommand::ProgramBoard), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnProgramBoard(); return 0; }},
          {WM_COMMAND, static_cast<int>(MenuCommand::ProgramBoardWithFile), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnProgramBoardWithFile(); return 0; }},
          {WM_COMMAND, static_cast<int>(MenuCommand::About), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnAbout(); return 0; }},
          {WM_COMMAND, static_cast<int>(MenuCommand::Timeline), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnTimeline(); return 0; }},
          {WM_COMMAND, static_cast<int>(MenuCommand::SaveSession), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnSaveSession(); return 0; }},
          {WM_COMMAND, static_cast<int>(MenuCommand::TrySimulatedBoard), 0,
           [](CDialog& dlg, WPARAM, LPARAM) -> HandlerResult { Dlg(dlg).OnTrySimulatedBoard(); return 0; }},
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
  m_programming.builtIn = ProgrammerJobFactory(m_comm.SettingsFile());
  m_programming.withFile = FileProgrammerJobFactory(m_comm.SettingsFile());
  m_programming.chooseFile = [this] { return ChooseFileInADialog(); };
  SetObserver(&m_lesson);
}

CBrindelDlg::~CBrindelDlg() { SetObserver(nullptr); }

void CBrindelDlg::OnTimeline() {
  if (!m_timelineWindow) m_timelineWindow = std::make_unique<CTimelineWindow>(m_lesson, m_hWnd);
  m_timelineWindow->Show();
}

void CBrindelDlg::DoDataExchange(bool saveAndValidate) {
  CDataExchange dx{m_hWnd, saveAndValidate};
  ExchangeMainDialog(*this, dx);
  // Members and controls agree now, whichever way the exchange went.
  m_pushed.Note(m_strStatus, m_nSpeed);
}

BOOL CBrindelDlg::OnInitDialog() {
  CBDialog::OnInitDialog();
  StartMainDialog(*this);
  ShowCaption();

  const int dpi = WindowDpi(m_hWnd);
  NamePictures();
  TakeOverDpiChanges(m_hWnd);
  ShowPicturesAtDpi(dpi);
  SizePortItems(m_comboPort, dpi);
  PlaceControlsForDpi(m_hWnd, kBrindelDialog, dpi);

  m_runHelp.Set(GetDlgItem(IDC_RUN), std::string(kRunHelp));
  m_stopHelp.Set(GetDlgItem(IDC_STOP), std::string(kStopHelp));
  m_keyHook = std::make_shared<KeyHook>(this);
  if (m_pendingChip) ShowChipPanel();
  // WM_TIMER comes only once nothing is left to paint: after the first frame.
  ::SetTimer(m_hWnd, kAfterFirstPaintTimerId, USER_TIMER_MINIMUM, nullptr);
  if (m_playWhenShown) {
    // Posted: they run in the dialog's loop, once it shows.
    ::PostMessageW(m_hWnd, WM_COMMAND, static_cast<WPARAM>(MenuCommand::Timeline), 0);
    ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_RUN, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDC_RUN)));
  }
  return TRUE;
}

void CBrindelDlg::OnSaveSession() { ChooseAndSaveSession(m_hWnd, m_lesson); }

void CBrindelDlg::OnTrySimulatedBoard() {
  if (!m_programming.chooseFile) return;
  const std::optional<std::filesystem::path> file = m_programming.chooseFile();
  if (!file) return;
  std::string error;
  std::unique_ptr<SimulatedChip> chip = SimulatedChip::Start(*file, &error);
  if (!chip) {
    MessageBoxWhileDisabled(m_hWnd, error, std::string(kSimulateFileCaption), MB_OK | MB_ICONWARNING);
    return;
  }
  AttachSimulatedChip(std::move(chip));
}

void CBrindelDlg::AttachSimulatedChip(std::unique_ptr<SimulatedChip> chip) {
  // The old chip goes with its line: polling it would only find it gone.
  if (m_bPolling) ClickButton(IDC_STOP);
  m_comm.SetComLine(chip->Line());
  SetCaption(SimulatedChipCaption(chip->Firmware()));
  m_chipPanel.reset();
  // Before the window opens (--simulate), the panel waits for it.
  m_pendingChip = std::move(chip);
  if (m_hWnd != nullptr) ShowChipPanel();
}

void CBrindelDlg::ShowChipPanel() {
  m_chipPanel = std::make_unique<CSimulatedChipPanel>(std::move(m_pendingChip), [this] { return IsPolling(); }, m_hWnd);
}

void CBrindelDlg::SetCaption(std::string_view caption) {
  m_strCaption = std::string(caption);
  ShowCaption();
}

void CBrindelDlg::ShowCaption() {
  if (m_hWnd != nullptr && !m_strCaption.empty()) ::SetWindowTextW(m_hWnd, Widen(m_strCaption).c_str());
}

void CBrindelDlg::TakeStartStep(const StartStep& step) {
  switch (step.kind) {
    case StartStep::Kind::WindowIcons:
      ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
      ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
      break;
    case StartStep::Kind::StatusFont:
      m_fontStatus = StatusFontForDpi(WindowDpi(m_hWnd), kStatusTexts);
      ::SendMessageW(m_staticStatus, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontStatus.get()), TRUE);
      break;
    case StartStep::Kind::PortEntry:
      ::SendMessageW(m_comboPort, CB_SETCURSEL, step.first, 0);
      break;
    case StartStep::Kind::SpeedRange:
      ::SendMessageW(m_sliderSpeed, TBM_SETRANGE, FALSE, MAKELPARAM(step.first, step.second));
      break;
    case StartStep::Kind::SpeedPosition:
      ::SendMessageW(m_sliderSpeed, TBM_SETPOS, TRUE, step.first);
      break;
    case StartStep::Kind::Background:
      m_bmpBackground = LoadBitmapForDpi(::GetModuleHandleW(nullptr), step.first, WindowDpi(m_hWnd));
      break;
  }
}

void CBrindelDlg::ClickButton(int controlId) { ::SendMessageW(GetDlgItem(controlId), BM_CLICK, 0, 0); }

bool CBrindelDlg::OnWindowKey(UINT virtualKey) {
  const WindowKey action = WindowKeyFor(virtualKey);
  DoWindowKey(action);
  return action != WindowKey::None;
}

WindowKey CBrindelDlg::WindowKeyFor(UINT virtualKey) const {
  Key key = Key::Other;
  if (virtualKey == VK_F5) key = Key::F5;
  if (virtualKey == VK_F10) key = Key::F10;
  if (virtualKey == VK_F7) key = Key::F7;
  if (virtualKey == VK_APPS) key = Key::Menu;
  const KeyModifiers modifiers{.shift = ShiftDown(),
                               .control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0,
                               .alt = (::GetKeyState(VK_MENU) & 0x8000) != 0};
  return KeyAction(key, modifiers);
}

void CBrindelDlg::DoWindowKey(WindowKey action) {
  switch (action) {
    case WindowKey::Run:
      ClickButton(IDC_RUN);
      break;
    case WindowKey::Stop:
      ClickButton(IDC_STOP);
      break;
    case WindowKey::OpenMenu: {
      // Below the control with the focus, as keyboard menus open.
      HWND focus = ::GetFocus();
      RECT place{};
      ::GetWindowRect(focus != nullptr && ::IsChild(m_hWnd, focus) ? focus : m_hWnd, &place);
      OnContextMenu({place.left, place.bottom});
      break;
    }
    case WindowKey::Timeline:
      OnTimeline();
      break;
    case WindowKey::None:
      break;
  }
}

void CBrindelDlg::OnContextMenu(POINT screen) {
  if (screen.x == -1 && screen.y == -1) {  // from the keyboard, where the system sends it
    RECT place{};
    ::GetWindowRect(m_hWnd, &place);
    screen = {place.left + 8, place.top + 8};
  }
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return;
  for (const MenuEntry& entry : WindowMenuEntries(m_comm.ReadPortSetting(), {.timeline = true, .simulator = true})) {
    if (entry.separatorBefore) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(entry.command), Widen(entry.text).c_str());
  }
  // The command is posted: the menu is gone before a box or the progress window opens.
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

bool CBrindelDlg::PortFreedForProgramming(const std::string& port) {
  if (!m_bPolling) return true;
  const int answer = ::MessageBoxW(m_hWnd, Widen(StopFirstText(port)).c_str(), Widen(kStopFirstCaption).c_str(),
                                   MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDOK) return false;
  ClickButton(IDC_STOP);
  return true;
}

void CBrindelDlg::RunProgramming(std::unique_ptr<BoardJob> job) {
  CProgramBoardDlg progress(std::move(job), m_hWnd);
  progress.DoModal();
}

void CBrindelDlg::OnProgramBoard() {
  if (auto job = m_programming.BuiltInJob(m_comm.ReadPortSetting(), FreePort())) RunProgramming(std::move(job));
}

void CBrindelDlg::OnProgramBoardWithFile() {
  if (auto job = m_programming.FileJob(m_comm.ReadPortSetting(), FreePort())) RunProgramming(std::move(job));
}

ProgrammingEntries::PortFreer CBrindelDlg::FreePort() {
  return [this](const std::string& port) { return PortFreedForProgramming(port); };
}

std::optional<std::filesystem::path> CBrindelDlg::ChooseFileInADialog() {
  std::wstring file(MAX_PATH * 4, L'\0');
  const std::wstring caption = Widen(kFirmwareFileCaption);
  // Pairs of a name and its pattern, ended by an empty name.
  static constexpr wchar_t kFilter[] = L"Intel HEX (*.hex, *.ihx)\0*.hex;*.ihx\0All files\0*.*\0";
  OPENFILENAMEW choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = m_hWnd;
  choice.lpstrFilter = kFilter;
  choice.lpstrFile = file.data();
  choice.nMaxFile = static_cast<DWORD>(file.size());
  choice.lpstrTitle = caption.c_str();
  choice.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&choice)) return std::nullopt;  // cancelled, or no file
  file.resize(std::wcslen(file.c_str()));
  return std::filesystem::path(file);
}

void CBrindelDlg::OnAbout() {
  const std::string folder = ProgramFolder();
  // The folder goes on its own line, which never breaks (a message box broke
  // it at "C:").
  std::string words = AboutText("");
  while (!words.empty() && words.back() == ' ') words.pop_back();
  ShowAboutBox(m_hWnd, kAboutCaption, words, folder.empty() ? "the folder Brindel is installed in" : folder);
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
  m_fontStatus = StatusFontForDpi(dpi, kStatusTexts);
  for (HWND child : ChildWindows(m_hWnd)) {
    HFONT font = child == m_staticStatus ? m_fontStatus.get() : m_fontDialog.get();
    if (font != nullptr) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

  m_bmpBackground = LoadBitmapForDpi(::GetModuleHandleW(nullptr), IDB_BACKGROUND, dpi);
  ShowPicturesAtDpi(dpi);
  SizePortItems(m_comboPort, dpi);
  // Where the system suggests, at the size this DPI gives the layout.
  ::SetWindowPos(m_hWnd, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControlsForDpi(m_hWnd, kBrindelDialog, dpi);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CBrindelDlg::OnDestroy() {
  // The owned windows go before their owner, while its handle is good.
  m_timelineWindow.reset();
  m_chipPanel.reset();
  m_keyHook.reset();
  m_phase.Clear(m_hWnd);
  m_runHelp.Clear(GetDlgItem(IDC_RUN));
  m_stopHelp.Clear(GetDlgItem(IDC_STOP));
}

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
  if (!m_timerResolution) m_timerResolution.emplace();
  // A plain repeating timer: its ticks come a period apart, or on Windows'
  // default clock 109.375 ms apart, never a mix; the board drains a code
  // too many within a poll of a timer whose gaps are all alike.
  ::SetTimer(m_hWnd, timerId, static_cast<UINT>(periodMs), nullptr);
  m_bPolling = true;
}

void CBrindelDlg::OnTimerMessage(unsigned timerId) {
  if (timerId == kAfterFirstPaintTimerId) {
    ::KillTimer(m_hWnd, timerId);
    for (AccessibleDescription* description : {&m_phase, &m_runHelp, &m_stopHelp}) description->Start();
    return;
  }
  OnTimer(timerId);
}

void CBrindelDlg::KillTimer(unsigned timerId) {
  ::KillTimer(m_hWnd, timerId);
  m_bPolling = false;
  m_timerResolution.reset();
}

int CBrindelDlg::GetSliderPos() { return static_cast<int>(::SendMessageW(m_sliderSpeed, TBM_GETPOS, 0, 0)); }

// Most ticks change neither: then the status line is not set again (each
// WM_SETTEXT repaints it) nor the slider moved to where it is (a redraw).
void CBrindelDlg::PushMembersToControls() {
  if (m_pushed.Differ(m_strStatus, m_nSpeed)) UpdateData(false);
}

// A picture already shown or hidden as asked is left alone; its own style
// bit counts, whoever set it.
void CBrindelDlg::ShowIndicator(Indicator indicator, bool show) {
  HWND& picture = m_indicatorPictures[IndexOf(indicator)];
  if (picture == nullptr) picture = GetDlgItem(PictureOf(indicator).controlId);
  if (picture == nullptr) return;
  const bool shown = (::GetWindowLongW(picture, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown == show) return;
  ::ShowWindow(picture, show ? SW_SHOWNORMAL : SW_HIDE);
}

void CBrindelDlg::PhaseShown(const SignalState& state) {
  if (m_shownPhase.Changed(state)) m_phase.Set(m_hWnd, DescribeState(state));
}

void CBrindelDlg::ShowMessageBox(const MessageBoxRequest& request) {
  std::string text = request.text;
  if (!request.detail.empty()) text += "\n\n" + request.detail;
  // No owner window, one OK button, no icon. The window takes no input while
  // the box is up, so a second RUN cannot start a second open inside the
  // first; its timer keeps ticking, and it has the focus again afterwards.
  MessageBoxWhileDisabled(m_hWnd, text, request.caption, MB_OK);
}

}  // namespace brindel::win32
