// The settings-file lookup through the platform's own profile reader.
#include "profile.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace brindel {

std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize, const std::filesystem::path& file) {
  if (bufferSize == 0) return {};
  // A bare file name would be looked for in the Windows folder: ".\" keeps it
  // in the current directory.
  std::string path = file.string();
  if (file.is_relative() && !path.starts_with(".")) path = ".\\" + path;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bufferSize, 0x7fffffff));
  std::vector<char> buffer(size, '\0');
  const DWORD copied = ::GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                                  std::string(defaultValue).c_str(), buffer.data(), size, path.c_str());
  return std::string(buffer.data(), std::min<DWORD>(copied, size - 1));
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
