// The text of a settings file as the program reads it. Editors on the
// platform the file comes from save it as UTF-8 with a byte-order mark or as
// UTF-16 with its mark; both are read as the text they hold.
#pragma once

#include <string>

namespace brindel {

// UTF-8 with its mark loses the mark; UTF-16 (little- or big-endian) with its
// mark becomes UTF-8, an unpaired surrogate becoming U+FFFD and an odd last
// byte being dropped. Anything else is returned byte for byte.
std::string DecodeSettingsText(std::string bytes);

}  // namespace brindel
