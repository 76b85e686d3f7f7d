// Recordings as CSV: the window writes one row per poll when the user saves
// the session, and the checker reads them back. A file needs only the
// elapsed_ms and byte columns, so a teacher's own tools can write one.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles.h"
#include "state_codes.h"

namespace brindel::checker {

// The columns, in the order the window writes them. speed (the value sent
// back) is read when present, for rule L4.
inline constexpr std::string_view kRecordingHeader = "elapsed_ms,time,byte,code,lamp,pedestrian,status,speed";

// One poll as the window saw it.
struct SessionRow {
  Millis elapsedMs;                  // from RUN
  std::int64_t wallMs;               // Unix time in milliseconds, written as local time
  std::optional<std::uint8_t> byte;  // what the poll read
  SignalState shown;                 // what the window shows after it
  std::string_view status;           // the status line
  int speed;
};

// A row as written, newline included.
std::string RecordingLine(const SessionRow& row);
// "2027-01-03T02:25:01.123+01:00": local time with its offset from UTC.
std::string IsoLocalTime(std::int64_t unixMs);
// The words of the lamp and pedestrian columns.
std::string_view LampColumn(Lamp lamp);
std::string_view PedestrianColumn(Pedestrian pedestrian);

struct RecordedPoll {
  Millis elapsedMs;
  std::optional<std::uint8_t> byte;
  std::optional<int> speed;
};

struct RecordingError {
  std::size_t line;  // from 1
  std::string what;  // "byte 'zz' is not two hex digits"
};

struct ReadRecordingResult {
  std::vector<RecordedPoll> polls;
  std::optional<RecordingError> error;  // set: polls holds the rows before it
};

// Whatever the stream holds: never more than a clear error.
ReadRecordingResult ReadRecording(std::istream& in);

}  // namespace brindel::checker
