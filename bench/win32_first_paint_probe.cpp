// Linked into each Windows start-up program: once the first dialog of the
// program and all its controls have been painted, prints "painted" on the
// standard output and ends the process, so start-up is "process start to
// first frame" for brindel.exe and for the bare dialog alike. A hook on this
// thread's message retrieval sees the dialog's first WM_PAINT; the first
// WM_TIMER retrieved after it (its own, set then, or the program's) comes
// only once no window of the thread has anything left to paint (WM_TIMER
// comes after WM_PAINT in the order messages are retrieved).
#include <windows.h>

namespace {

HHOOK g_hook = nullptr;
bool g_armed = false;

bool InShownDialog(HWND window) {
  HWND root = ::GetAncestor(window, GA_ROOT);
  wchar_t name[16] = {};
  ::GetClassNameW(root, name, 16);
  return root != nullptr && ::IsWindowVisible(root) && lstrcmpW(name, L"#32770") == 0;
}

void AllPainted() {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "painted\n", 8, &written, nullptr);
  ::ExitProcess(0);
}

LRESULT CALLBACK OnGetMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && g_armed && message->message == WM_TIMER) AllPainted();
  if (code == HC_ACTION && !g_armed && message->message == WM_PAINT && InShownDialog(message->hwnd)) {
    g_armed = true;
    ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, nullptr);
  }
  return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

struct InstallProbe {
  InstallProbe() { g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, nullptr, ::GetCurrentThreadId()); }
} g_probe;

}  // namespace
