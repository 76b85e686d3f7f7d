// The main window's caption. Under --demo it says that no board is
// connected: the port list still reads "COM4" and the status line "Target
// responding!", as they do with a board.
#pragma once

#include <string_view>

namespace brindel {

inline constexpr std::string_view kDemoCaption = "Brindel \u2014 demo board";

}  // namespace brindel
