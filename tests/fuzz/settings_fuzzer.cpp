// Any bytes as Kandrel.ini: the reader must neither crash nor hand back a
// value that could not be a port name, and must keep its own rules (first
// section and key win, names match in any case, values cut to 9 characters).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "profile.h"
#include "serial_comm.h"

using brindel::fuzz::Check;
using brindel::fuzz::Printable;
using brindel::fuzz::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = Scratch().Write("Kandrel.ini", data, size);

  std::string found;
  const bool has = brindel::FindProfileValue("Serial", "SerPort", file, found);
  const std::string value = brindel::ReadProfileString("Serial", "SerPort", "Com4", 10, file);

  Check(value.size() <= 9, "value longer than 9 characters: " + Printable(value));
  Check(value.find('\0') == std::string::npos, "NUL in value: " + Printable(value));
  Check(value.find('\n') == std::string::npos, "line break in value: " + Printable(value));
  Check(has ? value == found.substr(0, 9) : value == "Com4",
        "cut value disagrees with the lookup: " + Printable(value) + " vs " + Printable(found));

  // Section and key names match in any case.
  std::string otherCase;
  const bool hasOtherCase = brindel::FindProfileValue("sERIAL", "serport", file, otherCase);
  Check(hasOtherCase == has && otherCase == (has ? found : std::string{}),
        "lookup depends on the case of the names: " + Printable(found) + " vs " + Printable(otherCase));

  // The port wrapper opens exactly this value, its own name standing in, and
  // keeps its own name.
  brindel::CSerialComm comm(file);
  comm.m_strPort = "Com4";
  const std::string toOpen = comm.ReadPortSetting();
  Check(toOpen == value, "ReadPortSetting disagrees: " + Printable(toOpen));
  Check(comm.m_strPort == "Com4", "ReadPortSetting changed the chosen name: " + Printable(comm.m_strPort));

  // A [Serial] section put in front wins whatever follows.
  const std::string lead = "[Serial]\nSerPort=Com9\n";
  std::string prefixed = lead;
  prefixed.append(reinterpret_cast<const char*>(data), size);
  const auto prefixedFile =
      Scratch().Write("Prefixed.ini", reinterpret_cast<const std::uint8_t*>(prefixed.data()), prefixed.size());
  const std::string first = brindel::ReadProfileString("Serial", "SerPort", "Com4", 10, prefixedFile);
  Check(first == "Com9", "a leading [Serial] SerPort=Com9 did not win: " + Printable(first));
  return 0;
}
