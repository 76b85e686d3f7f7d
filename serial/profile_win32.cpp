// The settings-file lookup through the platform's own profile reader, in its
// wide form: the file's path (a start folder such as "C:\Schüler") and the
// values it holds come through whole, whatever the system's ANSI code page.
#include "profile.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "wide_text.h"

namespace brindel {

std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize, const std::filesystem::path& file) {
  if (bufferSize == 0) return {};
  // A bare file name would be looked for in the Windows folder: ".\" keeps it
  // in the current directory.
  std::wstring path = file.native();
  if (file.is_relative() && !path.starts_with(L".")) path = L".\\" + path;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bufferSize, 0x7fffffff));
  std::vector<wchar_t> buffer(size, L'\0');
  const DWORD copied =
      ::GetPrivateProfileStringW(platform::Widen(section).c_str(), platform::Widen(key).c_str(),
                                 platform::Widen(defaultValue).c_str(), buffer.data(), size, path.c_str());
  return platform::Narrow({buffer.data(), std::min<DWORD>(copied, size - 1)});
}

std::optional<std::string> ReadProfileEntry(std::string_view section, std::string_view key, std::size_t bufferSize,
                                            const std::filesystem::path& file) {
  // The platform's reader cannot say that a key is missing, only give the
  // default back: with two different defaults, only a missing key gives each.
  std::string first = ReadProfileString(section, key, "0", bufferSize, file);
  if (first != "0") return first;
  if (ReadProfileString(section, key, "1", bufferSize, file) == "1") return std::nullopt;
  return first;
}

}  // namespace brindel
