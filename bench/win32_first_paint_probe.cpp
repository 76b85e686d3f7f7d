// Linked into each Windows start-up program: once the first dialog of the
// program has been painted (its WM_PAINT handled), prints "painted" on the
// standard output and ends the process, so start-up is "process start to
// first frame" for brindel.exe and for the bare dialog alike. A hook on this
// thread's window procedures sees the dialog's messages without touching it.
#include <windows.h>

namespace {

HHOOK g_hook = nullptr;

bool IsShownDialog(HWND window) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  return ::GetAncestor(window, GA_ROOT) == window && ::IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0;
}

LRESULT CALLBACK AfterWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_PAINT && IsShownDialog(message->hwnd)) {
    // Its children paint after it: let them, then stop.
    ::UpdateWindow(message->hwnd);
    ::RedrawWindow(message->hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "painted\n", 8, &written, nullptr);
    ::ExitProcess(0);
  }
  return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

struct InstallProbe {
  InstallProbe() { g_hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProc, nullptr, ::GetCurrentThreadId()); }
} g_probe;

}  // namespace
