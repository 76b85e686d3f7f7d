#include "options.h"

#include <gtest/gtest.h>

namespace brindel::simboard {
namespace {

using Args = std::vector<std::string>;

TEST(OptionsTest, ReadsEveryFlagInBothSpellings) {
  const ParseResult parsed =
      ParseOptions({"--pty", "--link", "/tmp/board", "--quiet", "--exit-on-stdin-eof", "--stop-after=0",
                    "--invalid-every", "3", "--burst=4", "--delay", "250", "--hang-up-after=7"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& o = *parsed.options;
  EXPECT_TRUE(o.pty);
  EXPECT_EQ(o.linkPath, "/tmp/board");
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.exitOnStdinEof);
  EXPECT_EQ(o.faults.stopAnsweringAfter, 0u);
  EXPECT_EQ(o.faults.invalidEvery, 3u);
  EXPECT_EQ(o.faults.burst, 4);
  EXPECT_EQ(o.faults.answerDelay, std::chrono::milliseconds(250));
  EXPECT_EQ(o.faults.hangUpAfter, 7u);
  EXPECT_FALSE(o.faults.neverRead);

  const ParseResult device = ParseOptions({"--device", "/dev/ttyUSB0", "--never-read"});
  ASSERT_TRUE(device.options) << device.error;
  EXPECT_EQ(device.options->devicePath, "/dev/ttyUSB0");
  EXPECT_FALSE(device.options->pty);
  EXPECT_TRUE(device.options->faults.neverRead);
}

TEST(OptionsTest, HelpWinsOverEverythingAfterIt) {
  EXPECT_TRUE(ParseOptions({"--help"}).help);
  EXPECT_TRUE(ParseOptions({"--pty", "-h", "--bogus"}).help);
  EXPECT_NE(UsageText().find("--hang-up-after"), std::string::npos);
}

TEST(OptionsTest, RefusesBadLinesWithOneLineReason) {
  const std::vector<Args> bad = {
      {},
      {"--bogus"},
      {"pty"},
      {"--pty", "--device", "/dev/ttyS0"},
      {"--device"},
      {"--device="},
      {"--link", "/tmp/x"},
      {"--device", "/dev/ttyS0", "--link", "/tmp/x"},
      {"--pty", "--quiet=yes"},
      {"--pty", "--delay"},
      {"--pty", "--delay", "-5"},
      {"--pty", "--delay", "60001"},
      {"--pty", "--delay", "1.5"},
      {"--pty", "--delay", "12ms"},
      {"--pty", "--burst", "0"},
      {"--pty", "--burst", "65"},
      {"--pty", "--invalid-every", "0"},
      {"--pty", "--stop-after", "99999999999999999999999"},
      {"--pty", "--never-read", "--burst", "2"},
      {"--pty", "--never-read", "--hang-up-after", "1"},
  };
  for (const Args& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + ' ';
    const ParseResult parsed = ParseOptions(args);
    EXPECT_FALSE(parsed.options) << line;
    EXPECT_FALSE(parsed.help) << line;
    EXPECT_FALSE(parsed.error.empty()) << line;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace brindel::simboard
