/*
 * Writes session rows as CSV lines and reads such files back into polls. RecordingLine builds one
 * line from a row, with the help of IsoLocalTime and the column word functions. ReadRecording
 * finds its columns by the names in the header, then checks each row and stops at the first bad
 * one, keeping the polls read so far. Both directions work without shared state, and bad input is
 * reported in the result with its line number.
 */
#include "recording_csv.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace brindel::checker {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: April is month 1 here, and (153 * 1 + 2) / 5 gives the 31 days of March
  // before it.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4, yoe 369 and doy 306, so doe is 135080; 4 * 146097 + 135080 -
  // 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The two platform functions take their arguments in opposite order and signal success
// differently; this hides both.
bool LocalTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

// Quotes inside the field are doubled: a "b" becomes "a ""b""".
std::string QuoteIfNeeded(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits one line into fields (RFC 4180 quotes); false if a quote is left open.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& problem) {
  fields.clear();
  std::string field;
  bool quoted = false;
  // Remembers that the current field had quotes after they close, so its spaces are kept while a
  // bare field is trimmed.
  bool wasQuoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') field += c;
      else if (i + 1 < line.size() && line[i + 1] == '"') field += line[++i];
      else quoted = false;
    } else if (c == ',') {
      fields.push_back(wasQuoted ? field : std::string(Trim(field)));
      field.clear();
      wasQuoted = false;
    } else if (c == '"' && Trim(field).empty()) {
      // A quote opens a quoted field only when nothing but blanks came before it, and those blanks
      // are dropped. Later in a bare field, as in 5" x, it is an ordinary character.
      quoted = wasQuoted = true;
      field.clear();
    } else {
      field += c;
    }
  }
  if (quoted) {
    problem = "a quoted field is not closed on its line";
    return false;
  }
  // No comma follows the last field, so it is added here. A line "a," thus gives two fields, the
  // second empty.
  fields.push_back(wasQuoted ? field : std::string(Trim(field)));
  return true;
}

// Makes file content fit for an error message: at most 24 characters, with control and non-ASCII
// bytes shown as question marks.
std::string Shown(std::string_view field) {
  constexpr std::size_t kMax = 24;
  std::string out = "'";
  for (const char c : field.substr(0, kMax)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  out += field.size() > kMax ? "...'" : "'";
  return out;
}

// Digits only, from end to end. The test of the first character refuses a minus sign, which
// from_chars would take for signed types; "12x" fails because parsing stops early, and a number
// too large for the type fails with an error.
template <typename Number>
bool WholeNumber(std::string_view text, Number& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

std::string_view LampColumn(Lamp lamp) {
  switch (lamp) {
    case Lamp::Dark: return "dark";
    case Lamp::Green: return "green";
    case Lamp::Amber: return "amber";
    case Lamp::Red: return "red";
  }
  return "dark";
}

std::string_view PedestrianColumn(Pedestrian pedestrian) {
  switch (pedestrian) {
    case Pedestrian::Dark: return "dark";
    case Pedestrian::DontWalk: return "dont_walk";
    case Pedestrian::Walk: return "walk";
  }
  return "dark";
}

std::string IsoLocalTime(std::int64_t unixMs) {
  // Rounds down before 1970 as well, so millis stays within 0 to 999: -1 gives second -1 and 999
  // ms.
  const std::int64_t seconds = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  const auto millis = static_cast<int>(unixMs - seconds * 1000);
  std::tm local{};
  if (!LocalTime(static_cast<std::time_t>(seconds), local)) return {};
  // The offset is what the local fields say minus the true time.
  const std::int64_t asUtc = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                           static_cast<unsigned>(local.tm_mday)) * 86400 +
                             local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // One hour ahead of UTC, the local fields read as UTC come out 3600 s later, giving 60 and
  // "+01:00".
  const std::int64_t offsetMinutes = (asUtc - seconds) / 60;
  // The sign is printed on its own, so hours and minutes are split from the absolute value: -210
  // gives "-03:30".
  const std::int64_t offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                offsetMinutes < 0 ? '-' : '+', static_cast<int>(offset / 60), static_cast<int>(offset % 60));
  return text;
}

std::string RecordingLine(const SessionRow& row) {
  std::string line = std::to_string(row.elapsedMs) + "," + IsoLocalTime(row.wallMs) + ",";
  if (row.byte) {
    // High digit first and always two digits, so 7 is written as 07. A poll without a byte leaves
    // the column empty.
    line += kHex[*row.byte >> 4];
    line += kHex[*row.byte & 0xF];
  }
  line += ",";
  if (row.byte && IsStateCode(static_cast<signed char>(*row.byte))) line += static_cast<char>(*row.byte);
  line += ",";
  line += LampColumn(row.shown.lamp);
  line += ",";
  line += PedestrianColumn(row.shown.pedestrian);
  line += ',';
  line += QuoteIfNeeded(row.status);
  line += ',';
  line += std::to_string(row.speed);
  line += '\n';
  return line;
}

ReadRecordingResult ReadRecording(std::istream& in) {
  ReadRecordingResult result;
  auto fail = [&result](std::size_t line, std::string what) {
    result.error = RecordingError{line, std::move(what)};
    return result;
  };

  std::string line;
  std::size_t lineNumber = 0;
  std::vector<std::string> fields;
  std::string problem;

  // The header names the columns; only elapsed_ms and byte are needed.
  std::optional<std::size_t> elapsedColumn, byteColumn, speedColumn;
  std::size_t columns = 0;
  // Skips blank lines up to the header, then leaves the stream at the line after it. Skipped lines
  // still count, so errors name the line an editor shows.
  while (std::getline(in, line)) {
    ++lineNumber;
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a spreadsheet's byte-order mark
    // getline leaves the carriage return of a Windows line ending in place when the stream is
    // binary.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;
    if (!SplitFields(line, fields, problem)) return fail(lineNumber, problem);
    columns = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Columns may stand in any order, and unknown names are ignored.
      std::optional<std::size_t>* column = fields[i] == "elapsed_ms" ? &elapsedColumn
                                           : fields[i] == "byte"     ? &byteColumn
                                           : fields[i] == "speed"    ? &speedColumn
                                                                     : nullptr;
      if (column == nullptr) continue;
      if (*column) return fail(lineNumber, "the header names the column " + fields[i] + " twice");
      *column = i;
    }
    break;
  }
  if (columns == 0) return fail(lineNumber == 0 ? 1 : lineNumber, "the file is empty: no header line");
  if (!elapsedColumn || !byteColumn)
    return fail(lineNumber, std::string("the header has no ") + (!elapsedColumn ? "elapsed_ms" : "byte") +
                                " column (it needs elapsed_ms and byte)");

  // Equal times are accepted; only a step back is an error. Code that walks the polls in time
  // order can rely on this.
  Millis last = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;
    if (!SplitFields(line, fields, problem)) return fail(lineNumber, problem);
    // Also keeps the column indexes used below within range.
    if (fields.size() != columns)
      return fail(lineNumber, std::to_string(fields.size()) + " fields, but the header has " + std::to_string(columns));

    RecordedPoll poll{};
    const std::string& elapsed = fields[*elapsedColumn];
    if (!WholeNumber(elapsed, poll.elapsedMs))
      return fail(lineNumber, "elapsed_ms " + Shown(elapsed) + " is not a whole number of milliseconds");
    if (poll.elapsedMs < last)
      return fail(lineNumber, "elapsed_ms goes back, from " + std::to_string(last) + " to " +
                                  std::to_string(poll.elapsedMs));
    last = poll.elapsedMs;

    const std::string& byte = fields[*byteColumn];
    // An empty field is a poll that read nothing, which is kept apart from a byte of 0.
    if (!byte.empty()) {
      unsigned value = 0;
      // Takes either letter case and also a single digit: "A" reads as 10. A prefix such as 0x is
      // refused.
      const auto [end, error] = std::from_chars(byte.data(), byte.data() + byte.size(), value, 16);
      if (byte.size() > 2 || error != std::errc{} || end != byte.data() + byte.size())
        return fail(lineNumber, "byte " + Shown(byte) + " is not two hex digits");
      poll.byte = static_cast<std::uint8_t>(value);
    }
    if (speedColumn && !fields[*speedColumn].empty()) {
      int speed = 0;
      // WholeNumber has already refused negative numbers, so only the upper end is tested.
      if (!WholeNumber(fields[*speedColumn], speed) || speed > 255)
        return fail(lineNumber, "speed " + Shown(fields[*speedColumn]) + " is not a number from 0 to 255");
      poll.speed = speed;
    }
    result.polls.push_back(poll);
  }
  return result;
}

}  // namespace brindel::checker
