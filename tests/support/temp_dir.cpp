#include "temp_dir.h"

#include <stdlib.h>

#include <fstream>

namespace brindel::test {

TempCwd::TempCwd() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "brindel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  std::filesystem::current_path(dir_);
}

TempCwd::~TempCwd() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

void TempCwd::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace brindel::test
