// The checker on streams of polls: each rule where it must speak, where it
// must not, and at its edges (exactly at the threshold, one poll short).
#include "signal_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "poll_script.h"

namespace brindel::checker {
namespace {

using test::PollScript;

// A finding cut down to its rule's code and its time, which is all a table row has to state.
// Sentence, severity and duration are compared in a test of their own.
struct Expected {
  std::string rule;  // "C1"
  Millis timeMs;
  bool operator==(const Expected&) const = default;
};

// GoogleTest finds this through the argument's namespace and prints a mismatch as C1@1600 instead
// of as raw bytes, so it has to stay in the same namespace as Expected.
std::ostream& operator<<(std::ostream& out, const Expected& e) { return out << e.rule << "@" << e.timeMs; }

// Runs a whole recording: the polls in order, then Finish, then Take. Finish has to come first,
// because a conflict still going on at the last poll, as in "A5 E10 F3", is not reported before it
// is known to be over.
std::vector<Finding> CheckScript(const std::string& script, std::string_view profile = "order", double scale = 1.0) {
  // The lookup is dereferenced untested, so a row may only name a profile that ProfileByName
  // knows.
  SignalChecker checker(CheckerSettings{ProfileByName(profile)->thresholds, scale});
  for (const auto& poll : PollScript(script)) checker.Poll(poll.timeMs, poll.byte, poll.speed);
  checker.Finish();
  return checker.Take();
}

std::vector<Expected> Summary(const std::vector<Finding>& findings) {
  std::vector<Expected> out;
  for (const Finding& f : findings) out.push_back({std::string(RuleOf(f.rule).code), f.timeMs});
  // Sorted by time, then by code, so that a comparison does not depend on the order in which the
  // checker hands out its findings. A row with several findings has to list them in this order
  // too.
  std::sort(out.begin(), out.end(), [](const Expected& a, const Expected& b) {
    return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.rule < b.rule;
  });
  return out;
}

struct Case {
  const char* name;
  // A letter and a count are a run of polls that read that code; '.' is polls without a byte, '?'
  // bytes that are no code, and '@' sets the speed from there on. In "A5 E10 F3" the A is polls 1
  // to 5, the E 6 to 15 and the F 16 to 18, so the conflict starts at 1600 ms.
  const char* script;
  std::vector<Expected> findings;  // all of them: any other is wrong
  const char* profile = "order";
  // Factor from recorded time to the time the minimums are meant for: at 10, the two polls of H2
  // last 0.2 s and count as 2.0 s.
  double scale = 1.0;
};

// Poll n (from 1) is at n x 100 ms.
const std::vector<Case> kCases = {
    {"our board's cycle", "A5 E20 H20 K20 L20 K20 E20 H20 K20 L20", {}},
    {"our board at the Fast end", "A3 E3 H3 K3 L3 K3 E3 H3 K3 L3 K3 E3", {}},
    // C1: 'F' at polls 16..
    {"green and walk for two polls", "A5 E10 F2 E10 H10 K10", {}},
    {"green and walk for three polls", "A5 E10 F3 E10 H10 K10", {{"C1", 1600}}},
    {"amber and walk for three polls", "A5 E10 H10 I3 H5 K10", {{"C1", 2600}}},
    {"a conflict the recording ends in", "A5 E10 F3", {{"C1", 1600}}},
    {"a two-poll conflict the recording ends in", "A5 E10 F2", {}},
    {"a conflict with polls that read nothing", "A5 E10 F1 .2 E10 H10 K10", {{"C1", 1600}}},
    // D1 and D2.
    {"dark for nine polls while cycling", "A5 E10 H10 K10 A9 E10 H10 K5", {}},
    {"dark for ten polls while cycling", "A5 E10 H10 K10 A10 E10 H10 K5", {{"D1", 3600}}},
    {"dark walk counts as dark", "A5 E10 H10 K10 C10 K10 E10 H10 K5", {{"D1", 3600}}},
    {"dark at the end while cycling", "A5 E10 H10 K10 B10", {{"D1", 3600}}},
    {"lit exactly at the start allowance", "A99 E10 H10 K10", {}},
    {"lit one poll after the start allowance", "A100 E10 H10 K10", {{"D2", 0}}},
    {"never lit", "A120", {{"D2", 0}}},
    // O1, O2.
    {"green straight to red", "A5 E10 K10", {{"O1", 1600}}},
    {"green to red through a dark moment", "A5 E10 A3 K10", {{"O1", 1900}}},
    {"amber back to green", "A5 E10 H10 E10 H10 K10", {{"O2", 2600}}},
    // L1: a run of bytes that are no code is one finding.
    {"three bytes that are no code", "A5 E10 ?3 E10 H10 K10", {{"L1", 1600}}},
    // L2: the 50th poll without a byte is Brindel's "NOT responding".
    {"49 polls without a byte", "A5 E10 .49 E10 H10 K5", {}},
    {"50 polls without a byte", "A5 E10 .50 E10 H10 K5", {{"L2", 1500}}},
    {"silent to the end", "A5 E10 .60", {{"L2", 1500}}},
    {"the 50th silent poll ends the recording", "A5 E10 .50", {{"L2", 1500}}},
    {"the 49th silent poll ends the recording", "A5 E10 .49", {}},
    {"silent from RUN", ".50 A5 E10 H10 K5", {{"L2", 0}}},
    // L4: speeds as the window sent them.
    {"phases grow with the speed", "@10 A5 E3 H3 K3 E3 H3 K3 @90 E30 H30 K30 E30 H30 K30 E30", {}},
    {"phases stay as they were", "@10 A5 E3 H3 K3 E3 H3 K3 @90 E3 H3 K3 E3 H3 K3 E3", {{"L4", 0}}},
    {"phases shrink as the speed grows", "@10 A5 E6 H6 K6 E6 H6 K6 @12 E4 H4 K4 E4 H4 K4 E4", {{"L4", 0}}},
    {"phases one poll shorter at a higher speed", "@10 A5 E6 H6 K6 E6 H6 K6 @12 E5 H5 K5 E5 H5 K5 E5", {}},
    // Real-world profiles: the US figures (amber 3 s, red 1 s before the walk
    // and 3 s after it, walk 7 s, green 5 s); each at its edge.
    {"US cycle at every minimum", "A5 E50 H30 K10 L70 K30 E50 H30 K10", {}, "us"},
    {"US amber one poll short", "A5 E50 H29 K10 L70 K30 E50 H30 K10", {{"T1", 5600}}, "us"},
    {"US red before the walk one poll short", "A5 E50 H30 K9 L70 K30 E50 H30 K10", {{"T2", 9500}}, "us"},
    {"US walk straight after amber", "A5 E50 H30 L70 K30 E50 H30 K10", {{"T2", 8600}}, "us"},
    {"US walk one poll short", "A5 E50 H30 K10 L69 K30 E50 H30 K10", {{"T4", 9600}}, "us"},
    {"US red after the walk one poll short", "A5 E50 H30 K10 L70 K29 E50 H30 K10", {{"T3", 19500}}, "us"},
    {"US walk straight into green", "A5 E50 H30 K10 L70 E50 H30 K10", {{"T3", 16600}}, "us"},
    {"US green one poll short", "A5 E50 H30 K10 L70 K30 E49 H30 K10", {{"T5", 19600}}, "us"},
    {"UK green needs 7 s", "A5 E70 H30 K10 L40 K30 E69 H30 K10", {{"T5", 18600}}, "uk"},
    {"a run cut by the end is not too short", "A5 E50 H10", {}, "us"},
    {"a run begun before the recording is not too short", "E10 H30 K10 L70 K30 E50 H30 K10", {}, "us"},
    {"the order profile has no minimum", "A5 E5 H3 K1 L7 K3 E5 H3 K1", {}},
    // Time scale 10: a 0.3 s amber stands for 3 s.
    {"scaled cycle at every minimum", "A5 E5 H3 K1 L7 K3 E5 H3 K1", {}, "us", 10.0},
    {"scaled amber one poll short", "A5 E5 H2 K1 L7 K3 E5 H3 K1", {{"T1", 1100}}, "us", 10.0},
};

TEST(SignalChecker, FindsWhatEachStreamBreaksAndNothingElse) {
  // The row "US amber one poll short", traced: A is polls 1 to 5, E 6 to 55, H 56 to 84. The amber
  // lasts 29 polls, 2.9 s against a minimum of 3 s, and T1 carries the time the amber began, 5600
  // ms, not the time it ended.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so a finding too many fails a row just as a missing one does.
    // EXPECT rather than ASSERT lets the rows after a failed one still run.
    EXPECT_EQ(Summary(CheckScript(c.script, c.profile, c.scale)), c.findings);
  }
}

TEST(SignalChecker, SentencesSayWhenWhatAndHowLong) {
  const auto conflict = CheckScript("A5 E10 F6 E10 H10 K10");
  // ASSERT leaves the test here if the count is wrong; otherwise the lines below would index an
  // empty vector.
  ASSERT_EQ(conflict.size(), 1u);
  EXPECT_EQ(conflict[0].sentence, "1.6 s: vehicles green while pedestrians see walk, for 0.6 s (rule C1)");
  EXPECT_EQ(conflict[0].severity, Severity::Fault);
  // Six polls of F, from 1600 ms to the E read at 2200 ms.
  EXPECT_EQ(conflict[0].durationMs, 600);

  // The amber is polls 11 and 12, so it begins at 1.1 s. The sentence gives its length both as
  // recorded and as scaled, since only the scaled one compares with the minimum.
  const auto amber = CheckScript("A5 E5 H2 K1 L7 K3 E5 H3 K1", "us", 10.0);
  ASSERT_EQ(amber.size(), 1u);
  EXPECT_EQ(amber[0].sentence, "1.1 s: amber for 0.2 s (2.0 s at time scale 10), under the 3.0 s minimum (rule T1)");

  const auto noise = CheckScript("A5 E10 ?3 E10 H10 K10");
  ASSERT_EQ(noise.size(), 1u);
  // The end named here is the last bad byte, poll 18 at 1.8 s, not the first good one after it.
  // The hex value is the byte PollScript yields for '?', so the two have to change together.
  EXPECT_EQ(noise[0].sentence,
            "1.6 s: 3 bytes that are no state code ('A' to 'L'), the first 0x5A, until 1.8 s (rule L1)");
  EXPECT_EQ(noise[0].severity, Severity::Warning);
}

// Polls off the 100 ms grid, as another tool may write them.
TEST(SignalChecker, BytesCloserThanATickAndGapsWithoutPolls) {
  struct TimedCase {
    const char* name;
    std::vector<std::pair<Millis, char>> bytes;
    std::vector<Expected> findings;
  };
  // L3 needs less than 80 ms between two bytes and carries the time of the later one: 279 - 200 =
  // 79. A burst lasts while the bytes stay that close, so 400, which comes 170 ms after 230, ends
  // it and 410 opens a new one. L2 carries the time of the last byte before the silence.
  const std::vector<TimedCase> cases = {
      {"80 ms apart", {{100, 'A'}, {200, 'E'}, {280, 'E'}, {380, 'E'}}, {}},
      {"79 ms apart", {{100, 'A'}, {200, 'E'}, {279, 'E'}, {380, 'E'}}, {{"L3", 279}}},
      {"a burst is one finding", {{100, 'A'}, {200, 'E'}, {210, 'E'}, {220, 'E'}, {230, 'E'}, {400, 'E'}},
       {{"L3", 210}}},
      {"two bursts", {{100, 'A'}, {200, 'E'}, {210, 'E'}, {400, 'E'}, {410, 'E'}}, {{"L3", 210}, {"L3", 410}}},
      // No polls written between: only the gap itself tells.
      {"5 s between two bytes", {{100, 'A'}, {5100, 'A'}}, {}},
      {"5.1 s between two bytes", {{100, 'A'}, {5200, 'A'}}, {{"L2", 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignalChecker checker(CheckerSettings{});
    for (const auto& [time, code] : c.bytes) checker.Poll(time, static_cast<std::uint8_t>(code));
    checker.Finish();
    EXPECT_EQ(Summary(checker.Take()), c.findings);
  }
}

TEST(SignalChecker, FindingsComeAsSoonAsWhatTheyDescribeEnds) {
  SignalChecker checker(CheckerSettings{});
  const auto polls = PollScript("A5 E10 F3 E1");
  // Holds back the last poll, the E that ends the conflict. Writing i + 1 on the left avoids
  // size() - 1, which would wrap around for an empty script.
  for (std::size_t i = 0; i + 1 < polls.size(); ++i) checker.Poll(polls[i].timeMs, polls[i].byte);
  EXPECT_TRUE(checker.Take().empty()) << "the conflict still lasts";
  checker.Poll(polls.back().timeMs, polls.back().byte);
  EXPECT_EQ(checker.Take().size(), 1u);
  // Take empties the list of findings but not this count.
  EXPECT_EQ(checker.FaultCount(), 1u);
  checker.Finish();
  EXPECT_TRUE(checker.Take().empty()) << "taken once";
}

TEST(Rules, EveryRuleHasItsRowAndIsFoundByItsCode) {
  for (const Rule& rule : kRules) {
    // Compares addresses, so RuleOf has to return a reference into kRules and not to a copy. Two
    // rows with the same id would fail here, as one of them could not be found.
    EXPECT_EQ(&RuleOf(rule.id), &rule);
    EXPECT_EQ(RuleByCode(rule.code), rule.id);
  }
  // Codes are matched without regard to case; an unknown code or profile gives an empty result
  // rather than a default.
  EXPECT_EQ(RuleByCode("c1"), RuleId::Conflict);
  EXPECT_FALSE(RuleByCode("C9"));
  for (const char* name : {"order", "us", "uk", "de"}) EXPECT_TRUE(ProfileByName(name)) << name;
  EXPECT_FALSE(ProfileByName("fr"));
}

}  // namespace
}  // namespace brindel::checker
