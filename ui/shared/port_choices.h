// The port combo box's entries, kept apart from any window: "COM1".."COM8"
// first, always, with their fixed meaning, each described by the port it
// reaches when that is present; after them the other ports the machine has,
// refreshed each time the list drops down. Both windows show these.
#pragma once

#include <string>
#include <vector>

#include "port_list.h"

namespace brindel {

struct PortChoice {
  std::string label;        // what the box shows: "COM4", "ttyUSB0", "COM12"
  std::string portName;     // what choosing it sets: "Com4", "ttyUSB0", "COM12"
  std::string description;  // shown beside the label where the list has room
  friend bool operator==(const PortChoice&, const PortChoice&) = default;
};

class PortChoices {
 public:
  PortChoices();  // the eight fixed entries

  [[nodiscard]] const std::vector<PortChoice>& Entries() const { return m_entries; }

  // Replaces the entries after the fixed eight by the ports present now that
  // none of the eight reaches, and describes the eight anew. The
  // selected entry stays even when its port has gone (so RUN names it and
  // fails the usual way). Returns the selected entry's new index; -1 (no
  // selection) stays -1.
  int Refresh(int selected, const std::vector<platform::PortInfo>& present);

  // The port name the entry at this index stands for; any index outside the
  // list (such as -1, no selection) gives "Com4".
  [[nodiscard]] std::string PortNameAt(int index) const;

 private:
  std::vector<PortChoice> m_entries;
};

// One line of the dropped list: the label, then the description if any.
std::string ListText(const PortChoice& choice);

}  // namespace brindel
