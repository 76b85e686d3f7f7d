// Drives Brindel's installer and uninstaller from outside, as a user or
// Settings > Apps would: run under the same Wine session by the installer test.
//   installer_probe run HKLM|HKCU VALUE  starts the command the uninstall key's
//                                VALUE (UninstallString, QuietUninstallString)
//                                holds, as written, waits for that process and
//                                prints "exit=<its exit code>"
//   installer_probe next [LABEL]  clicks the main window's Next (Install,
//                                Uninstall, Close: the button with ID 1) once
//                                it is enabled and, given LABEL, says LABEL
//   installer_probe cancel        clicks the main window's Cancel
//   installer_probe box           waits for a message box and prints "text=<text>"
//                                (lines joined by " / "), "default=<button>"
//                                and "focus=<button>" (yes, no, ok, cancel, retry)
//   installer_probe key enter     presses Enter in the box, where its focus is
//   installer_probe answer BUTTON clicks the box's button
//   installer_probe manifest EXE  prints the DPI awareness EXE declares to
//                                Windows: "dpiAware=<value or none>" and
//                                "dpiAwareness=<value or none>"
// Windows are the visible dialogs whose caption starts with "Brindel ". The
// window commands wait up to 60 s for their window. Exit status 0 on success, 1 when the
// window or value is not there, 2 on bad usage.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Long enough for Wine on a machine busy with other tests.
constexpr int kWaitMs = 60000;
// The message text in a message box: the same ID on Windows and Wine.
constexpr int kBoxTextId = 0xFFFF;

struct Button {
  const char* name;
  int id;
};
constexpr Button kButtons[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"retry", IDRETRY}, {"yes", IDYES}, {"no", IDNO}};

std::string ButtonName(int id) {
  for (const Button& button : kButtons) {
    if (button.id == id) return button.name;
  }
  return std::to_string(id);
}

int ButtonId(const std::string& name) {
  for (const Button& button : kButtons) {
    if (name == button.name) return button.id;
  }
  return 0;
}

std::string Utf8(const wchar_t* text) {
  std::array<char, 4096> out{};
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out.data();
}

std::wstring WindowText(HWND window) {
  std::array<wchar_t, 2048> text{};
  ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

enum class Kind { Main, Box };

struct Search {
  Kind kind;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  std::array<wchar_t, 64> name{};
  ::GetClassNameW(window, name.data(), static_cast<int>(name.size()));
  if (!::IsWindowVisible(window) || std::wcscmp(name.data(), L"#32770") != 0 ||
      WindowText(window).rfind(L"Brindel ", 0) != 0) {
    return TRUE;
  }
  const bool box = ::GetDlgItem(window, kBoxTextId) != nullptr;
  if (box == (search.kind == Kind::Box)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitFor(Kind kind) {
  for (int waited = 0; waited < kWaitMs; waited += 50) {
    Search search{kind};
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    ::Sleep(50);
  }
  std::fprintf(stderr, "installer_probe: no %s window\n", kind == Kind::Box ? "message box" : "installer");
  return nullptr;
}

int Run(const std::string& root, const std::string& value) {
  HKEY key = nullptr;
  const HKEY top = root == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  if (::RegOpenKeyExW(top, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brindel", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
    std::fprintf(stderr, "installer_probe: no uninstall key under %s\n", root.c_str());
    return 1;
  }
  std::array<wchar_t, 2048> command{};
  DWORD bytes = sizeof command - sizeof(wchar_t);
  std::array<wchar_t, 64> name{};
  ::MultiByteToWideChar(CP_UTF8, 0, value.c_str(), -1, name.data(), static_cast<int>(name.size()));
  const LSTATUS read =
      ::RegQueryValueExW(key, name.data(), nullptr, nullptr, reinterpret_cast<BYTE*>(command.data()), &bytes);
  ::RegCloseKey(key);
  if (read != ERROR_SUCCESS) {
    std::fprintf(stderr, "installer_probe: no %s\n", value.c_str());
    return 1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "installer_probe: cannot start %s (error %lu)\n", Utf8(command.data()).c_str(),
                 ::GetLastError());
    return 1;
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  std::printf("exit=%lu\n", code);
  return 0;
}

// The button's text without its '&' (the underlined key).
std::string ButtonText(HWND button) {
  std::string text = Utf8(WindowText(button).c_str());
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// The window is looked for again at each try: the one seen first may be an
// installer that is closing, or the uninstaller's first copy, which starts
// its second copy from %TEMP% and ends.
int Next(const std::string& label) {
  std::string seen = "no installer window";
  for (int waited = 0; waited < kWaitMs; waited += 50) {
    Search search{Kind::Main};
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    HWND next = search.found != nullptr ? ::GetDlgItem(search.found, IDOK) : nullptr;
    if (next != nullptr) {
      seen.assign(1, '\'');
      seen.append(Utf8(WindowText(search.found).c_str())).append("' with '").append(ButtonText(next)).append("'");
      if (!::IsWindowEnabled(next)) seen.append(" (disabled)");
      if (::IsWindowEnabled(next) && (label.empty() || ButtonText(next) == label)) {
        ::PostMessageW(next, BM_CLICK, 0, 0);
        return 0;
      }
    }
    ::Sleep(50);
  }
  std::fprintf(stderr, "installer_probe: no enabled %s button; last seen: %s\n", label.empty() ? "Next" : label.c_str(),
               seen.c_str());
  return 1;
}

int Cancel() {
  HWND main = WaitFor(Kind::Main);
  if (main == nullptr) return 1;
  ::PostMessageW(::GetDlgItem(main, IDCANCEL), BM_CLICK, 0, 0);
  return 0;
}

int PrintBox() {
  HWND box = WaitFor(Kind::Box);
  if (box == nullptr) return 1;
  std::string text = Utf8(WindowText(::GetDlgItem(box, kBoxTextId)).c_str());
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " / ");
  // The default button is the one drawn as such (Enter presses the button
  // with the focus, which the box gives to it).
  int def = 0;
  for (const Button& button : kButtons) {
    HWND control = ::GetDlgItem(box, button.id);
    if (control != nullptr && (::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) def = button.id;
  }
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(box, nullptr), &thread);
  std::printf("text=%s\ndefault=%s\nfocus=%s\n", text.c_str(),
              def != 0 ? ButtonName(def).c_str() : "none",
              thread.hwndFocus != nullptr ? ButtonName(::GetDlgCtrlID(thread.hwndFocus)).c_str() : "none");
  return 0;
}

int PressEnter() {
  HWND box = WaitFor(Kind::Box);
  if (box == nullptr) return 1;
  // The key goes where the user's would: the control with the focus.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(box, nullptr), &thread);
  HWND target = thread.hwndFocus != nullptr ? thread.hwndFocus : box;
  ::PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(target, WM_KEYUP, VK_RETURN, 0xC0000001);
  return 0;
}

int Answer(const std::string& name) {
  const int id = ButtonId(name);
  if (id == 0) return 2;
  HWND box = WaitFor(Kind::Box);
  if (box == nullptr) return 1;
  HWND button = ::GetDlgItem(box, id);
  if (button == nullptr) {
    std::fprintf(stderr, "installer_probe: the box has no %s\n", name.c_str());
    return 1;
  }
  ::PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}

// The text of the first <NAME ...>text</NAME> element, or "none".
std::string Element(const std::string& xml, const std::string& name) {
  const size_t open = xml.find("<" + name);
  if (open == std::string::npos) return "none";
  const size_t start = xml.find('>', open);
  const size_t end = xml.find("</" + name, start);
  if (start == std::string::npos || end == std::string::npos) return "none";
  return xml.substr(start + 1, end - start - 1);
}

// The manifest the loader reads (RT_MANIFEST 1): Windows stretches the
// windows of a program that declares no DPI awareness there.
int PrintManifest(const char* path) {
  std::array<wchar_t, MAX_PATH> wide{};
  ::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), static_cast<int>(wide.size()));
  HMODULE module = ::LoadLibraryExW(wide.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::fprintf(stderr, "installer_probe: cannot open %s\n", path);
    return 1;
  }
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  std::string xml;
  if (found != nullptr) {
    const auto* text = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    xml.assign(text, ::SizeofResource(module, found));
  }
  ::FreeLibrary(module);
  if (xml.empty()) {
    std::fprintf(stderr, "installer_probe: no manifest in %s\n", path);
    return 1;
  }
  std::printf("dpiAware=%s\ndpiAwareness=%s\n", Element(xml, "dpiAware").c_str(), Element(xml, "dpiAwareness").c_str());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  int status = 2;
  if (command == "run" && argc == 4) status = Run(argv[2], argv[3]);
  if (command == "next" && (argc == 2 || argc == 3)) status = Next(argc == 3 ? argv[2] : "");
  if (command == "cancel" && argc == 2) status = Cancel();
  if (command == "box" && argc == 2) status = PrintBox();
  if (command == "key" && argc == 3 && std::strcmp(argv[2], "enter") == 0) status = PressEnter();
  if (command == "answer" && argc == 3) status = Answer(argv[2]);
  if (command == "manifest" && argc == 3) status = PrintManifest(argv[2]);
  if (status == 2) std::fprintf(stderr, "usage: installer_probe run HKLM|HKCU VALUE | next [LABEL] | cancel | box | key enter | answer BUTTON | manifest EXE\n");
  std::fflush(stdout);
  return status;
}
