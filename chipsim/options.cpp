#include "options.h"

#include <charconv>

#include "adapter_latency.h"

namespace brindel::chipsim {

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--log" || arg.rfind("--log=", 0) == 0) {
      if (arg == "--log") {
        if (i + 1 >= args.size()) {
          *error = "--log needs a file name";
          return std::nullopt;
        }
        options.logPath = args[++i];
      } else {
        options.logPath = arg.substr(6);
      }
      if (options.logPath.empty()) {
        *error = "--log needs a file name";
        return std::nullopt;
      }
    } else if (arg == "--bootloader") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = "--bootloader needs a .hex file";
        return std::nullopt;
      }
      options.bootloader = args[++i];
    } else if (arg == "--modem-lines") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = "--modem-lines needs a directory";
        return std::nullopt;
      }
      options.modemLinesDir = args[++i];
    } else if (arg == "--noise") {
      int count = 0;
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
      if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || count < 1 || count > 255) {
        *error = "--noise needs a count from 1 to 255";
        return std::nullopt;
      }
      options.noiseBytes = count;
    } else if (arg == "--latency") {
      int ms = -1;
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
      if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || ms < 0 || ms > kLargestLatencyMs) {
        *error = "--latency needs milliseconds from 0 to 16";
        return std::nullopt;
      }
      options.latencyMs = ms;
    } else if (arg == "--watchdog-at-reset") {
      options.watchdogAtReset = true;
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option " + arg;
      return std::nullopt;
    } else if (options.firmware.empty()) {
      options.firmware = arg;
    } else {
      *error = "only one firmware file, not also " + arg;
      return std::nullopt;
    }
  }
  if (!options.help && options.firmware.empty() && options.bootloader.empty()) {
    *error = "no firmware file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace brindel::chipsim
