#include "profile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "port_name_compare.h"
#include "settings_text.h"

namespace brindel {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Only this much of the file is read: a settings file is a few lines, and a
// huge or sparse one must neither stall the window nor take its memory.
// A last line that runs past the limit is dropped rather than read cut short.
std::string ReadBoundedPrefix(std::ifstream& in) {
  std::string text(kProfileReadLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() == kProfileReadLimit && in.peek() != std::char_traits<char>::eof()) {
    const auto lastNewline = text.find_last_of('\n');
    text.resize(lastNewline == std::string::npos ? 0 : lastNewline + 1);
  }
  return text;
}

[[maybe_unused]] std::string CutTo(std::string_view value, std::size_t bufferSize) {
  const std::size_t room = bufferSize == 0 ? 0 : bufferSize - 1;
  return std::string(value.substr(0, room));
}

}  // namespace

namespace {

// Calls onEntry(key, value) for each "key=value" line of the first matching
// section, in order, until it returns true.
template <typename OnEntry>
void WalkSection(std::string_view section, const std::filesystem::path& file, OnEntry onEntry) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;  // a directory or a device in its place
  std::ifstream source(file, std::ios::binary);
  if (!source) return;
  std::string text = DecodeSettingsText(ReadBoundedPrefix(source));
  // A lone CR ends a line too, as in the platform's reader (old Mac editors).
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::istringstream in(std::move(text));

  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    // A NUL ends the text of a line, as in the platform's reader; it must
    // never reach a device path.
    std::string_view text(line.data(), std::min(line.size(), line.find('\0')));
    text = Trim(text);
    if (text.empty()) continue;
    if (text.front() == '[') {
      const auto close = text.find(']');
      if (close == std::string_view::npos) continue;
      if (inSection) return;  // the first matching section wins
      inSection = SameNameInAnyCase(Trim(text.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (onEntry(Trim(text.substr(0, equals)), Unquote(Trim(text.substr(equals + 1))))) return;
  }
}

}  // namespace

bool FindProfileValue(std::string_view section, std::string_view key, const std::filesystem::path& file,
                      std::string& value) {
  bool found = false;
  WalkSection(section, file, [&](std::string_view name, std::string_view text) {
    if (!SameNameInAnyCase(name, key)) return false;
    value = std::string(text);
    found = true;
    return true;
  });
  return found;
}

std::vector<std::string> ProfileKeys(std::string_view section, const std::filesystem::path& file) {
  std::vector<std::string> keys;
  WalkSection(section, file, [&](std::string_view name, std::string_view /*value*/) {
    keys.emplace_back(name);
    return false;
  });
  return keys;
}

#ifndef _WIN32  // Windows has its own reader (profile_win32.cpp)
std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize, const std::filesystem::path& file) {
  std::string value;
  if (FindProfileValue(section, key, file, value)) return CutTo(value, bufferSize);
  return CutTo(defaultValue, bufferSize);
}

std::optional<std::string> ReadProfileEntry(std::string_view section, std::string_view key, std::size_t bufferSize,
                                            const std::filesystem::path& file) {
  std::string value;
  if (!FindProfileValue(section, key, file, value)) return std::nullopt;
  return CutTo(value, bufferSize);
}
#endif

}  // namespace brindel
