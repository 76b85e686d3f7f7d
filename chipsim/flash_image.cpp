#include "flash_image.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace brindel::chipsim {

std::optional<programmer::HexImage> ReadIntelHexFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string fault;
  auto image = programmer::ParseIntelHex(text.str(), &fault);
  if (!image) *error = path + ": " + fault;
  return image;
}

bool IsHexFileName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".hex";
}

}  // namespace brindel::chipsim
