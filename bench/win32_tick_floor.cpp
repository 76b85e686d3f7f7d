// The floor of a tick on Windows (or Wine): a bare window whose 100 ms timer
// makes only the system calls of the window's tick on its port (one speed
// byte written, one code read with the window's own time-outs: up to 20 ms
// for one byte), and nothing else: no controls, no pictures, no repaint.
//   win32_tick_floor PORT      (COM5, say)
#include <windows.h>

#include <string>

namespace {

constexpr UINT_PTR kTimerId = 1;
HANDLE g_port = INVALID_HANDLE_VALUE;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && g_port != INVALID_HANDLE_VALUE) {
    const char speed = 50;
    DWORD put = 0;
    ::WriteFile(g_port, &speed, 1, &put, nullptr);
    char code = 0;
    DWORD got = 0;
    ::ReadFile(g_port, &code, 1, &got, nullptr);
    return 0;
  }
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  const std::wstring port = L"\\\\.\\" + std::wstring(argc > 1 ? argv[1] : L"COM5");
  g_port = ::CreateFileW(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (g_port == INVALID_HANDLE_VALUE) return 1;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 1000;
  timeouts.ReadTotalTimeoutMultiplier = 20;
  ::SetCommTimeouts(g_port, &timeouts);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = FloorProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"BrindelTickFloor";
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Tick floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 540, 535, nullptr, nullptr, windowClass.hInstance,
                                  nullptr);
  if (window == nullptr) return 1;
  ::SetTimer(window, kTimerId, 100, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::CloseHandle(g_port);
  return 0;
}
