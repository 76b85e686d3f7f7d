// Linked into a sanitized test whose process has the modem-line shim
// preloaded (LD_PRELOAD, from ctest): the sanitizer refuses to start behind a
// library loaded ahead of it unless told not to check, in this process by the
// options below and in the sanitized programs it starts (the simulated chip,
// which inherits LD_PRELOAD) by ASAN_OPTIONS, set here before any of them.
#include <cstdlib>
#include <string>

extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }

namespace {

const bool kChildrenTold = [] {
  const char* already = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string("verify_asan_link_order=0") + (already != nullptr && *already != '\0' ? std::string(":") + already : "");
  return ::setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

}  // namespace
