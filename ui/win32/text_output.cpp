#include "text_output.h"

#include <windows.h>

#include "handle_text.h"
#include "unique_handle.h"
#include "wide_text.h"

namespace brindel::win32 {

void ShowText(const std::string& text, TextStream stream, const char* caption) {
  const DWORD which = stream == TextStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  // Redirected to a file or pipe (or a console the program already has).
  if (WriteToHandle(::GetStdHandle(which), text)) return;

  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Read access too: a console handle is only told from a file with it.
    const UniqueHandle console = FileHandle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                          0, nullptr));
    // The prompt came back when the program started: begin on a fresh line.
    const bool written = WriteToHandle(console.get(), WithCrLf("\n" + text));
    ::FreeConsole();
    if (written) return;
  }
  std::string boxText = text;
  while (!boxText.empty() && boxText.back() == '\n') boxText.pop_back();
  ::MessageBoxW(nullptr, platform::Widen(boxText).c_str(), platform::Widen(caption).c_str(),
                MB_OK | (stream == TextStream::Error ? MB_ICONWARNING : MB_ICONINFORMATION));
}

}  // namespace brindel::win32
