#include "options.h"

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
  if (!options.help && options.firmware.empty()) {
    *error = "no firmware file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace brindel::chipsim
