// Looks at and drives a running brindel.exe from outside, as a user would:
// run under the same Wine session by the window test.
//   window_probe wait            waits for the window, prints its frame and client size
//   window_probe state           prints "status=<text>" and "shown=<IDs of visible pictures>"
//   window_probe click ID        clicks a button (posted, so a box it opens cannot block us)
//   window_probe slider N        moves the speed slider
//   window_probe select N        picks item N of the port list
//   window_probe choose TEXT     picks the port list's item that starts with TEXT
//   window_probe drop | undrop   drops the port list down (the window refreshes it) or closes it
//   window_probe items           prints "item=<text>" per item of the port list, the
//                                selection, and the widths of the box and its dropped list
//   window_probe key enter|esc   presses the key in the window
//   window_probe box             prints the "Com Error" box's owner and text, and
//                                whether the window takes input meanwhile
//   window_probe box-ok          presses the box's OK
//   window_probe detached EXE ARG  starts EXE ARG with no console and no standard
//                                handles, prints the text of the box it shows,
//                                closes the box and prints the exit status
// Exit status 0 on success, 1 when the window is not there, 2 on bad usage.
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "indicators.h"
#include "resource_ids.h"

namespace {

constexpr int kWaitMs = 20000;

HWND FindBrindel() { return ::FindWindowW(L"#32770", L"Brindel"); }

HWND WaitForBrindel() {
  for (int waited = 0; waited < kWaitMs; waited += 50) {
    HWND dlg = FindBrindel();
    if (dlg != nullptr && ::IsWindowVisible(dlg)) return dlg;
    ::Sleep(50);
  }
  return nullptr;
}

std::string ControlText(HWND dlg, int id) {
  std::array<char, 256> text{};
  ::GetDlgItemTextA(dlg, id, text.data(), static_cast<int>(text.size()));
  return text.data();
}

int PrintWindow(HWND dlg) {
  RECT frame{};
  RECT client{};
  ::GetWindowRect(dlg, &frame);
  ::GetClientRect(dlg, &client);
  std::printf("frame=%ld,%ld,%ld,%ld\nclient=%ldx%ld\n", frame.left, frame.top, frame.right - frame.left,
              frame.bottom - frame.top, client.right, client.bottom);
  return 0;
}

int PrintState(HWND dlg) {
  std::printf("status=%s\nshown=", ControlText(dlg, brindel::IDC_STATUS).c_str());
  const char* separator = "";
  for (const brindel::IndicatorInfo& indicator : brindel::kIndicators) {
    if (::IsWindowVisible(::GetDlgItem(dlg, indicator.controlId))) {
      std::printf("%s%d", separator, indicator.controlId);
      separator = ",";
    }
  }
  const auto speed = ::SendDlgItemMessageW(dlg, brindel::IDC_SPEED, TBM_GETPOS, 0, 0);
  const auto port = ::SendDlgItemMessageW(dlg, brindel::IDC_PORT, CB_GETCURSEL, 0, 0);
  std::printf("\nspeed=%d\nport=%d\n", static_cast<int>(speed), static_cast<int>(port));
  return 0;
}

int PrintPortList(HWND dlg) {
  HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
  const auto count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (WPARAM index = 0; static_cast<LRESULT>(index) < count; ++index) {
    std::array<wchar_t, 512> text{};
    if (::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) < static_cast<LRESULT>(text.size())) {
      ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    }
    std::array<char, 1024> utf8{};
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    std::printf("item=%s\n", utf8.data());
  }
  RECT box{};
  ::GetWindowRect(combo, &box);
  std::printf("selected=%d\nbox=%ld\ndropped=%d\n", static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)),
              box.right - box.left, static_cast<int>(::SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0)));
  return 0;
}

int PressKey(HWND dlg, const std::string& key) {
  const WPARAM vk = key == "enter" ? VK_RETURN : key == "esc" ? VK_ESCAPE : 0;
  if (vk == 0) return 2;
  // The key goes where the user's would: the control with the focus.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND target = dlg;
  if (::GetGUIThreadInfo(::GetWindowThreadProcessId(dlg, nullptr), &info) && info.hwndFocus != nullptr) {
    target = info.hwndFocus;
  }
  ::PostMessageW(target, WM_KEYDOWN, vk, 1);
  ::PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
  return 0;
}

HWND FindErrorBox() { return ::FindWindowW(L"#32770", L"Com Error"); }

int PrintBox(HWND dlg) {
  HWND box = FindErrorBox();
  if (box == nullptr) return 1;
  std::string text = ControlText(box, 0xFFFF);  // a message box's text control
  for (char& c : text) {
    if (c == '\n') c = '|';
    if (c == '\r') c = ' ';
  }
  std::printf("owner=%d\ntext=%s\nwindow_enabled=%d\n", ::GetWindow(box, GW_OWNER) != nullptr ? 1 : 0, text.c_str(),
              ::IsWindowEnabled(dlg) ? 1 : 0);
  return 0;
}

}  // namespace

// As Explorer or a shortcut starts a window program: nothing to print to.
int RunDetached(const char* exe, const char* arg) {
  std::string commandLine = std::string("\"") + exe + "\" " + arg;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three left null
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
    return 1;
  }
  HWND box = nullptr;
  for (int waited = 0; box == nullptr && waited < kWaitMs; waited += 50) {
    box = ::FindWindowW(L"#32770", L"Brindel");
    if (box == nullptr) ::Sleep(50);
  }
  if (box != nullptr) {
    std::string text = ControlText(box, 0xFFFF);
    for (char& c : text) {
      if (c == '\n') c = '|';
      if (c == '\r') c = ' ';
    }
    std::printf("box=%s\n", text.c_str());
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  ::WaitForSingleObject(process.hProcess, kWaitMs);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::printf("exit=%lu\n", status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "detached" && argc == 4) return RunDetached(argv[2], argv[3]);
  HWND dlg = command == "wait" ? WaitForBrindel() : FindBrindel();
  if (dlg == nullptr) {
    std::fprintf(stderr, "window_probe: no Brindel window\n");
    return 1;
  }
  if (command == "wait") return PrintWindow(dlg);
  if (command == "state") return PrintState(dlg);
  if (command == "click" && argc == 3) {
    ::PostMessageW(::GetDlgItem(dlg, std::atoi(argv[2])), BM_CLICK, 0, 0);
    return 0;
  }
  if (command == "slider" && argc == 3) {
    ::SendDlgItemMessageW(dlg, brindel::IDC_SPEED, TBM_SETPOS, TRUE, std::atoi(argv[2]));
    return 0;
  }
  if (command == "select" && argc == 3) {
    // As a user's pick does: the list changes, then tells the dialog.
    HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[2])), 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(brindel::IDC_PORT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return 0;
  }
  if (command == "choose" && argc == 3) {
    HWND combo = ::GetDlgItem(dlg, brindel::IDC_PORT);
    std::array<wchar_t, 256> wanted{};
    ::MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, wanted.data(), static_cast<int>(wanted.size()) - 1);
    const auto index = ::SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.data()));
    if (index == CB_ERR) return 1;
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(brindel::IDC_PORT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return 0;
  }
  if ((command == "drop" || command == "undrop") && argc == 2) {
    // As a click on the box does: the list tells the dialog it drops down.
    ::SendDlgItemMessageW(dlg, brindel::IDC_PORT, CB_SHOWDROPDOWN, command == "drop" ? TRUE : FALSE, 0);
    return 0;
  }
  if (command == "items") return PrintPortList(dlg);
  if (command == "key" && argc == 3) return PressKey(dlg, argv[2]);
  if (command == "box") return PrintBox(dlg);
  if (command == "box-ok") {
    HWND box = FindErrorBox();
    if (box == nullptr) return 1;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
  }
  return 2;
}
