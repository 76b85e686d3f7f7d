/*
 * Builds the environment that preloads the modem-line shim into a child program, and hands it out
 * as a list, a shell command line or an argument vector, both of the latter run through env. It
 * can also load the shim into the calling process to reach its ioctl directly.
 */
#include "modem_line_client.h"

#include <dlfcn.h>

#include <cstdlib>

namespace brindel::test {

namespace {

// An empty variable counts as unset, so no separator is left dangling; with LD_PRELOAD=/a.so the
// shim comes first, then ":/a.so".
std::string Joined(const char* name, const std::string& first, char separator) {
  const char* already = std::getenv(name);
  return already != nullptr && *already != '\0' ? first + separator + already : first;
}

// Inside single quotes only the quote itself needs care: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<std::string> ModemLineEnvironment(const std::string& dir) {
  return {"LD_PRELOAD=" + Joined("LD_PRELOAD", BRINDEL_MODEM_SHIM, ':'), "BRINDEL_MODEM_LINES=" + dir,
          // The caller's own options follow, and win where they name the same.
          "ASAN_OPTIONS=" + Joined("ASAN_OPTIONS", "verify_asan_link_order=0", ':')};
}

// Only the settings are quoted; the command goes in as it stands, for the shell to split.
std::string WithModemLines(const std::string& dir, const std::string& command) {
  std::string line = "env";
  for (const std::string& setting : ModemLineEnvironment(dir)) line += " " + ShellQuoted(setting);
  return line + " " + command;
}

std::vector<std::string> WithModemLines(const std::string& dir, const std::vector<std::string>& argv) {
  std::vector<std::string> line = {"/usr/bin/env"};
  for (const std::string& setting : ModemLineEnvironment(dir)) line.push_back(setting);
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

// The library is loaded once and never closed, so the returned pointer stays valid; null when the
// load or lookup fails.
IoctlFunction ShimIoctl() {
  static void* const library = ::dlopen(BRINDEL_MODEM_SHIM, RTLD_NOW | RTLD_LOCAL);
  return library != nullptr ? reinterpret_cast<IoctlFunction>(::dlsym(library, "ioctl")) : nullptr;
}

}  // namespace brindel::test
