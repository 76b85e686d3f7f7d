// Where --help, --version and command-line errors go: a GUI program has no
// console of its own, so the text goes to standard output or error when the
// caller redirected them, else to the console of the command prompt that
// started the program, else into a message box.
#pragma once

#include <string>

namespace brindel::win32 {

enum class TextStream { Output, Error };

void ShowText(const std::string& text, TextStream stream, const char* caption);

}  // namespace brindel::win32
