/*
 * Drops the program's name from a command line in one quote-aware scan.
 */
#include "command_line_tail.h"

namespace brindel::win32 {

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

std::wstring CommandLineTail(std::wstring_view commandLine) {
  std::size_t at = 0;
  bool quoted = false;
  for (; at < commandLine.size(); ++at) {
    // Quotes only flip the state: in "a b" -h the scan stops at the blank before -h.
    if (commandLine[at] == L'"') quoted = !quoted;
    else if (!quoted && IsBlank(commandLine[at])) break;
  }
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  return std::wstring(commandLine.substr(at));
}

}  // namespace brindel::win32
