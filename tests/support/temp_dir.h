// A scratch directory that is the current directory for the test's lifetime,
// so the settings file "Kandrel.ini" can be written where the program looks.
#pragma once

#include <filesystem>
#include <string>

namespace brindel::test {

class TempCwd {
 public:
  TempCwd();
  ~TempCwd();
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return dir_; }
  // Writes Kandrel.ini (or another file) in the directory, bytes as given.
  void WriteFile(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace brindel::test
