// Recordings: the rows the window writes, read back by the checker, and
// whatever else a file may hold refused with its line and a clear reason.
#include "recording_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "check_command.h"
#include "poll_script.h"
#include "signal_checker.h"

namespace brindel::checker {
namespace {

// A string stream translates no line ends, so "\r\n" in a test's text reaches the reader as
// written.
ReadRecordingResult Read(const std::string& text) {
  std::istringstream in(text);
  return ReadRecording(in);
}

#ifndef _WIN32
// Local time under a given zone, for the length of a test.
class ZoneForTest {
 public:
  // TZ belongs to the whole process, so other threads must not use local time while such an object
  // lives.
  explicit ZoneForTest(const char* zone) {
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ; not every local time function rereads it by itself.
    tzset();
  }
  ~ZoneForTest() {
    // Unset and empty are different states: without TZ the system's own zone applies, while an
    // empty TZ means UTC. A variable that was not there is therefore removed again.
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // A copy would put the old zone back a second time, possibly in the middle of another test's
  // zone.
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(Recording, RowsCarryLocalTimeWithItsOffset) {
  // 2027-01-03T01:25:01.123Z
  constexpr std::int64_t kWall = 1798939501123;
  const SessionRow conflict{1200, kWall, 'F', {Lamp::Green, Pedestrian::Walk}, "Target responding!", 50};
  {
    // The inner block ends this zone, restoring TZ before the next one is set.
    ZoneForTest zone("UTC0");
    EXPECT_EQ(RecordingLine(conflict), "1200,2027-01-03T01:25:01.123+00:00,46,F,green,walk,Target responding!,50\n");
  }
  {
    // POSIX writes the offset as what must be added to reach UTC, so "+05:30" prints as "-05:30":
    // 01:25 less 5 h 30 min is 19:55 on the day before.
    ZoneForTest zone("XST+05:30");  // west of Greenwich: behind UTC
    EXPECT_EQ(IsoLocalTime(kWall), "2027-01-02T19:55:01.123-05:30");
  }
  ZoneForTest zone("CET-1");
  // Taking off 1123 ms lands on a full minute, 01:25:00 UTC, which shows that the milliseconds are
  // written as "000" and not dropped.
  EXPECT_EQ(IsoLocalTime(kWall - 1123), "2027-01-03T02:25:00.000+01:00");
  // No byte: byte and code empty, the phase shown stays.
  const SessionRow silent{1300, kWall, std::nullopt, {Lamp::Red, Pedestrian::DontWalk}, "Target NOT responding!", 1};
  EXPECT_EQ(RecordingLine(silent), "1300,2027-01-03T02:25:01.123+01:00,,,red,dont_walk,Target NOT responding!,1\n");
  // A byte that is no code: its hex, no letter.
  const SessionRow noise{1400, kWall, 0x0A, {Lamp::Red, Pedestrian::DontWalk}, "Target responding!", 1};
  // The byte is padded to two upper-case digits, "0A", the form the reader asks for.
  EXPECT_EQ(RecordingLine(noise), "1400,2027-01-03T02:25:01.123+01:00,0A,,red,dont_walk,Target responding!,1\n");
}
#endif

TEST(Recording, WhatTheWindowWritesReadsBackAsItWasPolled) {
  // Fifty polls, from 100 to 5000 ms: the first 30 at speed 7, the last 20 at speed 9. The script
  // must begin with an "@" word, because the loop below dereferences each poll's speed.
  const auto polls = test::PollScript("@7 A5 E10 F3 . ? E10 @9 H10 K10");
  std::string file = std::string(kRecordingHeader) + "\n";
  for (const auto& poll : polls) {
    // A silent poll and the 0x5A one have no state, so their rows get a dark phase. That does not
    // disturb the comparison, which looks at time, byte and speed only.
    const auto state = poll.byte ? DecodeState(static_cast<signed char>(*poll.byte)) : std::nullopt;
    // The comma and quotes in the message test the quoting: written bare, they would split the
    // field and shift the speed column behind it.
    file += RecordingLine({poll.timeMs, 1798939501123 + poll.timeMs, poll.byte,
                           state.value_or(SignalState{Lamp::Dark, Pedestrian::Dark}), "Target, \"quoted\"",
                           *poll.speed});
  }
  const auto read = Read(file);
  // The error is dereferenced only when the assertion fails, that is, when there is one.
  ASSERT_FALSE(read.error) << read.error->line << ": " << read.error->what;
  // Stops the test on a different count, so the loop cannot index past the shorter list.
  ASSERT_EQ(read.polls.size(), polls.size());
  for (std::size_t i = 0; i < polls.size(); ++i) {
    EXPECT_EQ(read.polls[i].elapsedMs, polls[i].timeMs);
    EXPECT_EQ(read.polls[i].byte, polls[i].byte);
    EXPECT_EQ(read.polls[i].speed, polls[i].speed);
  }
}

TEST(Recording, ATeachersFileNeedsOnlyElapsedAndByte) {
  // One text with several liberties: a byte order mark, a blank after a column name, columns in
  // another order, a quoted field, CRLF line ends and an empty last line. The literal is split
  // after \xBF because the "b" of "byte" would otherwise be read as another hex digit.
  const auto read = Read("\xEF\xBB\xBF" "byte , elapsed_ms\r\n41,100\r\n,200\r\n\"45\",300\r\n\r\n");
  ASSERT_FALSE(read.error) << read.error->what;
  ASSERT_EQ(read.polls.size(), 3u);
  EXPECT_EQ(read.polls[0].byte, 0x41);
  // An empty byte field is a poll that read nothing. It still counts as a row, unlike the empty
  // line at the end.
  EXPECT_FALSE(read.polls[1].byte);
  EXPECT_EQ(read.polls[2].byte, 0x45);
  EXPECT_EQ(read.polls[2].elapsedMs, 300);
  EXPECT_FALSE(read.polls[2].speed);
}

TEST(Recording, AFileThatCannotBeReadSaysWhereAndWhy) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string what;
  };
  const std::string head = "elapsed_ms,byte,speed\n";
  const std::vector<Case> cases = {
      {"", 1, "the file is empty: no header line"},
      {"\n\n", 2, "the file is empty: no header line"},
      {"elapsed,byte\n100,41\n", 1, "the header has no elapsed_ms column (it needs elapsed_ms and byte)"},
      {"elapsed_ms,code\n100,A\n", 1, "the header has no byte column (it needs elapsed_ms and byte)"},
      {"elapsed_ms,byte,byte\n", 1, "the header names the column byte twice"},
      {head + "100,41,50\n200,zz,50\n", 3, "byte 'zz' is not two hex digits"},
      {head + "100,141,50\n", 2, "byte '141' is not two hex digits"},
      {head + "100,-1,50\n", 2, "byte '-1' is not two hex digits"},
      {head + "100,0x41,50\n", 2, "byte '0x41' is not two hex digits"},
      {head + "100,41\n", 2, "2 fields, but the header has 3"},
      {head + "100,41,50,7\n", 2, "4 fields, but the header has 3"},
      {head + "-100,41,50\n", 2, "elapsed_ms '-100' is not a whole number of milliseconds"},
      {head + "1.5,41,50\n", 2, "elapsed_ms '1.5' is not a whole number of milliseconds"},
      {head + "99999999999999999999,41,50\n", 2,
       "elapsed_ms '99999999999999999999' is not a whole number of milliseconds"},
      {head + ",41,50\n", 2, "elapsed_ms '' is not a whole number of milliseconds"},
      {head + "200,41,50\n100,41,50\n", 3, "elapsed_ms goes back, from 200 to 100"},
      {head + "100,41,256\n", 2, "speed '256' is not a number from 0 to 255"},
      {head + "100,\"41,50\n", 2, "a quoted field is not closed on its line"},
      {head + "100,4\x01\xff,50\n", 2, "byte '4?" "?' is not two hex digits"},
      {head + "100," + std::string(100, 'x') + ",50\n", 2, "byte 'xxxxxxxxxxxxxxxxxxxxxxxx...' is not two hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const auto read = Read(c.text);
    // Guards the two dereferences below; a row that reads without error ends the whole test here.
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->line, c.line);
    EXPECT_EQ(read.error->what, c.what);
  }
}

TEST(CheckCommand, PrintsFindingsInTimeOrderAndASummary) {
  // The conflict (found when it ends) begins before the silence and ends after
  // it begins: the output sorts them by when they begin.
  std::istringstream in(
      "elapsed_ms,byte\n100,41\n200,45\n300,46\n400,46\n500,46\n"
      "600,5A\n6000,4B\n");
  // Green with walk lasts from 300 to 6000 ms, 5.7 s, as the 5A at 600 does not end it. The
  // silence runs from that 5A to the 4B, 5.4 s, so a byte that is no code counts as no sign of the
  // board. The summary's 5.9 s is 6000 less the first poll's 100.
  const auto outcome = CheckRecording(in, "class/anna.csv", *ProfileByName("order"), 1.0);
  EXPECT_EQ(outcome.status, kCheckFaults);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.output,
            "fault: 0.3 s: vehicles green while pedestrians see walk, for 5.7 s (rule C1)\n"
            "warning: 0.6 s: byte 0x5A is no state code ('A' to 'L') (rule L1)\n"
            "fault: 0.6 s: no byte from the board for 5.4 s; Brindel says \"Target NOT responding!\" after 5.0 s (rule L2)\n"
            "fault: 6.0 s: green went straight to red, without amber (rule O1)\n"
            "class/anna.csv: 3 faults, 1 warning in 7 polls over 5.9 s (profile order)\n");

  std::istringstream clean("elapsed_ms,byte\n100,41\n200,45\n300,48\n400,4B\n");
  const auto passed = CheckRecording(clean, "bob.csv", *ProfileByName("order"), 1.0);
  // The status alone tells a clean recording from a faulty one; the summary line is printed for
  // both.
  EXPECT_EQ(passed.status, kCheckPassed);
  EXPECT_EQ(passed.output, "bob.csv: 0 faults, 0 warnings in 4 polls over 0.3 s (profile order)\n");

  std::istringstream broken("elapsed_ms,byte\n100,41\n200,G1\n");
  const auto unreadable = CheckRecording(broken, "eve.csv", *ProfileByName("order"), 1.0);
  EXPECT_EQ(unreadable.status, kCheckUnreadable);
  // An unreadable file yields no findings at all, not even for the good row before the bad one.
  // Only the error text is filled, with the file's name and line.
  EXPECT_EQ(unreadable.output, "");
  EXPECT_EQ(unreadable.error, "brindel: eve.csv: line 3: byte 'G1' is not two hex digits\n");
}

TEST(CheckCommand, AFileThatIsNotThereOrAFolder) {
  const auto missing = CheckRecordingFile("/nonexistent/recording.csv", *ProfileByName("order"), 1.0);
  EXPECT_EQ(missing.status, kCheckUnreadable);
  EXPECT_EQ(missing.error, "brindel: /nonexistent/recording.csv: cannot be read (No such file or directory)\n");
  // On Linux a folder can be opened like a file and fails only when read, so it gets a reason of
  // its own instead of the system's text.
  const auto folder = CheckRecordingFile(".", *ProfileByName("order"), 1.0);
  EXPECT_EQ(folder.status, kCheckUnreadable);
  EXPECT_EQ(folder.error, "brindel: .: cannot be read (a folder)\n");
}

}  // namespace
}  // namespace brindel::checker
