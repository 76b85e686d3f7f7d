#include "box_while_disabled.h"

#include "wide_text.h"

namespace brindel::win32 {
namespace {

// The window waiting for the box on this thread; a hook has no context of its own.
thread_local HWND g_waitingWindow = nullptr;

bool IsClosing(const CWPSTRUCT& call) {
  switch (call.message) {
    case WM_WINDOWPOSCHANGING:
      return (reinterpret_cast<const WINDOWPOS*>(call.lParam)->flags & SWP_HIDEWINDOW) != 0;
    case WM_SHOWWINDOW:
      return call.wParam == FALSE;
    case WM_DESTROY:
      return true;
    default:
      return false;
  }
}

// A box is a top-level window of the dialog class.
bool IsBox(HWND window) {
  constexpr ULONG_PTR kDialogClassAtom = 32770;
  return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0 &&
         ::GetClassLongPtrW(window, GCW_ATOM) == kDialogClassAtom;
}

// When the box starts to hide, the waiting window is enabled before the
// activation moves on.
LRESULT CALLBACK WatchBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_waitingWindow != nullptr) {
    const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call.hwnd != g_waitingWindow && IsClosing(call) && IsBox(call.hwnd)) {
      ::EnableWindow(g_waitingWindow, TRUE);
      g_waitingWindow = nullptr;
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class ThreadHook {
 public:
  ThreadHook(int type, HOOKPROC proc) : m_hook(::SetWindowsHookExW(type, proc, nullptr, ::GetCurrentThreadId())) {}
  ~ThreadHook() {
    if (m_hook != nullptr) ::UnhookWindowsHookEx(m_hook);
  }
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

 private:
  HHOOK m_hook;
};

}  // namespace

int MessageBoxWhileDisabled(HWND window, const std::string& text, const std::string& caption, UINT type) {
  const std::wstring wideText = platform::Widen(text);
  const std::wstring wideCaption = platform::Widen(caption);
  const bool wasEnabled = window != nullptr && ::IsWindowEnabled(window);
  if (!wasEnabled) return ::MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), type);

  HWND previousWaiting = g_waitingWindow;
  g_waitingWindow = window;
  int result = 0;
  {
    const ThreadHook hook(WH_CALLWNDPROC, &WatchBox);
    ::EnableWindow(window, FALSE);
    result = ::MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), type);
  }
  // Whatever way the box ended, the window takes input again.
  if (!::IsWindowEnabled(window)) ::EnableWindow(window, TRUE);
  g_waitingWindow = previousWaiting;
  return result;
}

}  // namespace brindel::win32
