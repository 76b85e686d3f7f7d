#include "options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>

namespace brindel::simboard {
namespace {

constexpr std::uint64_t kMaxCount = 1'000'000'000;
constexpr int kMaxBurst = 64;
constexpr int kMaxDelayMs = 60'000;

std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t low, std::uint64_t high) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options options;
  auto fail = [&result](std::string message) {
    result.error = std::move(message);
    return result;
  };

  struct Valued {
    std::uint64_t low;
    std::uint64_t high;
    std::function<void(Options&, std::uint64_t)> store;
  };
  const std::map<std::string, Valued> numeric = {
      {"--stop-after", {0, kMaxCount, [](Options& o, std::uint64_t n) { o.faults.stopAnsweringAfter = n; }}},
      {"--invalid-every", {1, kMaxCount, [](Options& o, std::uint64_t n) { o.faults.invalidEvery = n; }}},
      {"--burst", {1, kMaxBurst, [](Options& o, std::uint64_t n) { o.faults.burst = static_cast<int>(n); }}},
      {"--delay", {0, kMaxDelayMs,
                   [](Options& o, std::uint64_t n) { o.faults.answerDelay = std::chrono::milliseconds(n); }}},
      {"--hang-up-after", {0, kMaxCount, [](Options& o, std::uint64_t n) { o.faults.hangUpAfter = n; }}},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    if (const auto eq = flag.find('='); flag.starts_with("--") && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
    }
    const bool takesValue = numeric.contains(flag) || flag == "--link" || flag == "--device";
    if (!takesValue && value) return fail(flag + " takes no value");
    if (takesValue && !value) {
      if (i + 1 >= args.size()) return fail(flag + " needs a value");
      value = args[++i];
    }

    if (flag == "--help" || flag == "-h") {
      result.help = true;
      return result;
    } else if (flag == "--pty") {
      options.pty = true;
    } else if (flag == "--link") {
      if (value->empty()) return fail("--link needs a path");
      options.linkPath = *value;
    } else if (flag == "--device") {
      if (value->empty()) return fail("--device needs a path");
      options.devicePath = *value;
    } else if (flag == "--exit-on-stdin-eof") {
      options.exitOnStdinEof = true;
    } else if (flag == "--quiet") {
      options.quiet = true;
    } else if (flag == "--never-read") {
      options.faults.neverRead = true;
    } else if (const auto found = numeric.find(flag); found != numeric.end()) {
      const auto number = ParseNumber(*value, found->second.low, found->second.high);
      if (!number) {
        return fail(flag + " needs a whole number from " + std::to_string(found->second.low) + " to " +
                    std::to_string(found->second.high) + ", not '" + *value + "'");
      }
      found->second.store(options, *number);
    } else {
      return fail("unknown option '" + args[i] + "'");
    }
  }

  if (options.pty == !options.devicePath.empty()) return fail("choose one line: --pty or --device PATH");
  if (!options.linkPath.empty() && !options.pty) return fail("--link goes with --pty");
  if (options.faults.neverRead &&
      (options.faults.stopAnsweringAfter || options.faults.hangUpAfter || options.faults.invalidEvery ||
       options.faults.burst != 1 || options.faults.answerDelay.count() != 0)) {
    return fail("--never-read answers nothing, so it takes no answer fault");
  }
  result.options = std::move(options);
  return result;
}

std::string UsageText() {
  return R"(Usage: brindel-target (--pty [--link PATH] | --device PATH) [options]

Stands in for the road-signal board at 57600 baud 8N1 raw: every byte it
receives is a speed value (1 Fast .. 100 Slow) and answers one code sent; it
sends its current state code 'A'..'L' when no code is left unanswered, and
once more after a second of silence (then none until the program has been
quiet for 200 ms). Waits dark ('A') until the first byte,
then cycles green, amber, red, red with walk, red; each phase lasts 300 ms at
1 to 4 s at 100, evenly in between (2131 ms at 50).

Line:
  --pty                  create a pseudo-terminal; its slave's path is printed
                         alone on the first line of standard output
  --link PATH            with --pty: also a symbolic link to the slave,
                         removed on exit if it still leads there. Only a
                         stale board link (to a /dev/pts/N that no longer
                         exists) is replaced; anything else there is refused
  --device PATH          serve a real serial device instead (never a terminal
                         in use by a session, the console or /dev/ptmx); its
                         settings are put back on exit

Running:
  --exit-on-stdin-eof    exit when standard input reaches end of file (a
                         parent holding a pipe to it takes the board with it)
  --quiet                no phase log on standard error
  -h, --help             this text

Faults (counts start at 1):
  --stop-after N         answer the first N bytes, then hang: no answers, no
                         phase changes, nothing sent
  --invalid-every N      every Nth answer is one byte that is no state code
  --burst N              each answer is the code N times at once (1..64); the
                         next goes out when all N are answered
  --delay MS             answer MS milliseconds after the byte (0..60000)
  --hang-up-after N      answer N bytes; at the next one close the line (both
                         ends of a pseudo-terminal) and exit
  --never-read           never read the line, so its input fills up; sends
                         its code every 100 ms unasked, paced at speed 50

Exit status: 0 on SIGINT, SIGTERM, SIGHUP, end of standard input (with
--exit-on-stdin-eof) or a --hang-up-after hang-up; 1 when the line or the
link cannot be set up, or the line breaks; 2 for a bad option. Output that
nobody reads any more (a closed pipe) ends the log, not the board.
)";
}

}  // namespace brindel::simboard
