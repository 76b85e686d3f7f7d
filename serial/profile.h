// Reads one value from an initialisation file the way the platform's profile
// reader does: "[section]" lines followed by "key=value" lines; section and key
// names match case-insensitively; blanks around names and values are trimmed;
// one pair of matching quotes around a value is removed; the first matching
// section and key win. Only the first kProfileReadLimit bytes are read (whole
// lines only). Never throws, whatever the file holds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindel {

inline constexpr std::size_t kProfileReadLimit = 64 * 1024;

// Returns the value cut to bufferSize - 1 characters (the platform's buffer
// keeps room for its terminator), or defaultValue (cut the same way) when the
// file, the section or the key is missing or the file cannot be read.
std::string ReadProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    const std::filesystem::path& file);

// The value cut the same way, or nothing when the file, the section or the
// key is missing: the caller then keeps its own value whole.
std::optional<std::string> ReadProfileEntry(std::string_view section, std::string_view key, std::size_t bufferSize,
                                            const std::filesystem::path& file);

// The same lookup with no length limit; false when the file, section or key is missing.
bool FindProfileValue(std::string_view section, std::string_view key,
                      const std::filesystem::path& file, std::string& value);

// The keys of the section's "key=value" lines, in order; none when the file
// or the section is missing.
std::vector<std::string> ProfileKeys(std::string_view section, const std::filesystem::path& file);

}  // namespace brindel
