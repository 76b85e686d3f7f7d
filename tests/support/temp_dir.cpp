/*
 * Creates a fresh directory under the system's temporary one, makes it current, and undoes both on
 * destruction. If no directory can be made the path is empty, and changing to it throws in the
 * constructor.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <random>

namespace brindel::test {

namespace {

// A new directory of its own: an existing one is never taken over.
std::filesystem::path MakeUniqueDirectory() {
#ifdef _WIN32
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto dir = std::filesystem::temp_directory_path() / ("brindel-test-" + std::to_string(names() % 1000000000));
    std::error_code ec;
    // False for a name already in use, so the loop tries another.
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  return {};
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "brindel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, leaving the real path in pattern.
  if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  return {};
#endif
}

}  // namespace

TempCwd::TempCwd() : previous_(std::filesystem::current_path()), dir_(MakeUniqueDirectory()) {
  std::filesystem::current_path(dir_);
}

TempCwd::~TempCwd() {
  std::error_code ec;
  // Leaves the directory before deleting it, then restores owner permissions a test may have
  // removed.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

void TempCwd::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace brindel::test
