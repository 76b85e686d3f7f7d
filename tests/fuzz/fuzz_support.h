// Small helpers shared by the fuzzers: a scratch file for settings-file bytes,
// and a failure that libFuzzer reports as a crash with the input saved.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace brindel::fuzz {

// Aborts, so libFuzzer keeps the input as a crash artifact.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// One scratch directory per process, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    // Memory-backed when there is one: every input is written to a file.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "brindel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    dir_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return dir_; }

  // Writes the bytes as they are and returns the file's path.
  std::filesystem::path Write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    const auto file = dir_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) Fail("cannot write " + file.string());
    return file;
  }

 private:
  std::filesystem::path dir_;
};

inline std::string Printable(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// One scratch directory for the whole fuzzing run.
inline ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

}  // namespace brindel::fuzz
