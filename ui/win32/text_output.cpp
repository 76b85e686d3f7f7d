#include "text_output.h"

#include <windows.h>

#include "wide_text.h"

namespace brindel::win32 {
namespace {

bool WriteAll(HANDLE handle, const std::string& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (::GetFileType(handle) == FILE_TYPE_UNKNOWN) return false;
  DWORD written = 0;
  // A console shows the text as the Unicode it holds, whatever its code page;
  // a file or pipe takes the UTF-8 bytes.
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = platform::Widen(text);
    return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// Windows consoles want CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

void ShowText(const std::string& text, TextStream stream, const char* caption) {
  const DWORD which = stream == TextStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  // Redirected to a file or pipe (or a console the program already has).
  if (WriteAll(::GetStdHandle(which), text)) return;

  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Read access too: a console handle is only told from a file with it.
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    // The prompt came back when the program started: begin on a fresh line.
    const bool written = WriteAll(console, WithCrLf("\n" + text));
    if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
    ::FreeConsole();
    if (written) return;
  }
  std::string boxText = text;
  while (!boxText.empty() && boxText.back() == '\n') boxText.pop_back();
  ::MessageBoxW(nullptr, platform::Widen(boxText).c_str(), platform::Widen(caption).c_str(),
                MB_OK | (stream == TextStream::Error ? MB_ICONWARNING : MB_ICONINFORMATION));
}

}  // namespace brindel::win32
