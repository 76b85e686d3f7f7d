// The port combo box's selection index to the port name it stands for.
#pragma once

#include <array>
#include <string_view>

namespace brindel {

inline constexpr std::array<std::string_view, 8> kPortNamesByIndex = {
    "Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"};
inline constexpr std::string_view kDefaultPortName = "Com4";
inline constexpr int kDefaultPortIndex = 3;

// Any index outside the table (such as -1, no selection) gives "Com4".
constexpr std::string_view PortNameForSelection(int index) {
  if (index < 0 || index >= static_cast<int>(kPortNamesByIndex.size())) return kDefaultPortName;
  return kPortNamesByIndex[static_cast<std::size_t>(index)];
}

}  // namespace brindel
