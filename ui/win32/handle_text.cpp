/*
 * Writes text to a console as UTF-16 and to other handles as bytes, and expands line ends.
 */
#include "handle_text.h"

#include "wide_text.h"

namespace brindel::win32 {

bool WriteToHandle(HANDLE handle, std::string_view text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (::GetFileType(handle) == FILE_TYPE_UNKNOWN) return false;
  DWORD written = 0;
  DWORD mode = 0;
  // Succeeds only for a console handle, so files and pipes fall through to WriteFile.
  if (::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = platform::Widen(text);
    return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  // Room for one LF per 16 characters: 160 reserve 170; denser line ends only reallocate.
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace brindel::win32
