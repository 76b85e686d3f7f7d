/*
 * Keeps a set of the class names Windows has accepted and looks there before registering another.
 */
#include "window_class.h"

#include <set>
#include <string>

namespace brindel::win32 {

bool RegisterWindowClassOnce(const wchar_t* className) {
  static std::set<std::wstring> registered;  // the window thread's alone
  if (registered.contains(className)) return true;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = DefWindowProcW;  // replaced per window once made
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour passed as a brush must be its index plus one.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = className;
  // A failed name is not remembered, so the next call tries again.
  if (::RegisterClassExW(&cls) == 0) return false;
  registered.insert(className);
  return true;
}

}  // namespace brindel::win32
