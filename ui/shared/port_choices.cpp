#include "port_choices.h"

#include <algorithm>
#include <optional>

#include "port_path.h"
#include "dialog_template.h"

namespace brindel {
namespace {

constexpr std::size_t kFixedCount = kFixedPorts.size();
constexpr const char* kDescriptionSeparator = "  ";

// The fixed entry whose "ComN" name reaches the port, or none.
std::optional<std::size_t> FixedEntryOf(const platform::PortInfo& port) {
  if (port.comNumber < 1 || port.comNumber > static_cast<int>(kFixedCount)) return std::nullopt;
  return static_cast<std::size_t>(port.comNumber - 1);
}

// A fixed entry says what is behind it: the system's name of the port where it
// is not the entry's own ("ttyS0", "ttyUSB0" mapped in the settings file), then
// what the system knows of it.
std::string FixedDescription(const platform::PortInfo& port) {
  if (platform::ComPortNumber(port.name) > 0) return port.description;
  if (port.description.empty()) return port.name;
  return port.name + ", " + port.description;
}

}  // namespace

PortChoices::PortChoices() {
  for (const FixedPort& port : kFixedPorts) m_entries.push_back({std::string(port.label), std::string(port.portName), {}});
}

int PortChoices::Refresh(int selected, const std::vector<platform::PortInfo>& present) {
  std::optional<PortChoice> kept;
  if (selected >= static_cast<int>(kFixedCount) && selected < static_cast<int>(m_entries.size())) {
    kept = m_entries[static_cast<std::size_t>(selected)];
  }
  m_entries.resize(kFixedCount);
  for (PortChoice& entry : m_entries) entry.description.clear();
  for (const platform::PortInfo& port : present) {
    if (const auto fixed = FixedEntryOf(port)) {
      // Shown on its fixed entry, never listed twice.
      m_entries[*fixed].description = FixedDescription(port);
      continue;
    }
    const bool listed =
        std::any_of(m_entries.begin(), m_entries.end(), [&](const PortChoice& c) { return c.portName == port.name; });
    if (!listed) m_entries.push_back({port.name, port.name, port.description});
  }
  if (!kept) return selected >= static_cast<int>(kFixedCount) ? -1 : selected;

  auto same = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const PortChoice& c) { return c.portName == kept->portName; });
  if (same == m_entries.end()) {
    // A port that has gone: kept where its name sorts among the others.
    same = std::find_if(m_entries.begin() + kFixedCount, m_entries.end(),
                        [&](const PortChoice& c) { return platform::PortNameLess(kept->portName, c.portName); });
    same = m_entries.insert(same, *kept);
  }
  return static_cast<int>(same - m_entries.begin());
}

std::string PortChoices::PortNameAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return std::string(kDefaultPortName);
  return m_entries[static_cast<std::size_t>(index)].portName;
}

std::string ListText(const PortChoice& choice) {
  if (choice.description.empty()) return choice.label;
  return choice.label + kDescriptionSeparator + choice.description;
}

}  // namespace brindel
