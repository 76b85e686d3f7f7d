// Port names to device paths, from any settings file and any name.
//
// Input: the first byte picks the mode; in mode 0 the name comes from the
// settings file the way RUN gets it, in mode 1 the first line is taken as the
// name with no filtering at all. The rest is the settings file.
// Bit 1 of the first byte turns on a "ComN" override device for the run.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "fuzz_support.h"
#include "port_path.h"
#include "serial_comm.h"
#include "settings_text.h"

using brindel::fuzz::Check;
using brindel::fuzz::Printable;
using brindel::fuzz::Scratch;

namespace {

// What names count as "ComN": C, O, M in any case, then a number from 1
// with no leading zero, at most 7 characters in all.
int ExpectedComNumber(const std::string& name) {
  static const std::regex pattern("[Cc][Oo][Mm]([1-9][0-9]{0,3})");
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return 0;
  return std::stoi(match[1].str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool rawName = (data[0] & 1) != 0;
  const std::string override = (data[0] & 2) != 0 ? "/dev/pts/override" : "";
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string name;
  std::string settings;
  if (rawName) {
    const auto end = rest.find('\n');
    name = rest.substr(0, end);
    settings = end == std::string::npos ? std::string{} : rest.substr(end + 1);
  } else {
    settings = rest;
  }
  const auto file = Scratch().Write("Kandrel.ini", reinterpret_cast<const std::uint8_t*>(settings.data()), settings.size());
  if (!rawName) {
    brindel::CSerialComm comm(file);
    comm.m_strPort = "Com4";
    name = comm.ReadPortSetting();
  }

  const int number = brindel::platform::ComPortNumber(name);
  Check(number == ExpectedComNumber(name), "ComPortNumber(" + Printable(name) + ") = " + std::to_string(number));

  const std::string path = brindel::platform::ResolvePortPath(name, file, override);
  Check(name.empty() == path.empty(), "empty name and empty path must go together: " + Printable(name) + " -> " +
                                          Printable(path));
  if (!rawName) {
    // A NUL would cut the path short at the open and reach another device.
    Check(path.find('\0') == std::string::npos, "NUL in resolved path: " + Printable(path));
  }
  if (number == 0 && !name.empty()) {
    const std::string expected = name.front() == '/' ? name : "/dev/" + name;
    Check(path == expected, "plain name " + Printable(name) + " -> " + Printable(path));
  }
  if (number > 0) {
    // The platform's own N-th port, the override, or a device the file maps
    // the name to, which then stands in the file as it is or as a name under /dev.
    const std::string own = "/dev/ttyS" + std::to_string(number - 1);
    const std::string fallback = override.empty() ? own : override;
    const std::string text = brindel::DecodeSettingsText(settings);
    const bool mapped = !path.empty() && (text.find(path) != std::string::npos ||
                                          (path.starts_with("/dev/") && text.find(path.substr(5)) != std::string::npos));
    Check(path == fallback || mapped, "ComN name " + Printable(name) + " -> " + Printable(path));
  }
  return 0;
}
