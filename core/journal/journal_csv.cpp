/*
 * Turns journal records into CSV rows and back, writing both clocks as text: the monotonic one as
 * signed milliseconds with three decimals, the wall one as a UTC timestamp worked out by the
 * calendar helpers. FormatCsvRow and WriteJournalCsv produce lines; ReadJournalCsv joins physical
 * lines until their quotes close, then ParseCsvRow splits each with SplitCsv and checks every
 * field, dropping any row that fails.
 */
#include "journal/journal_csv.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>

const char* const kJournalCsvHeader = "seq,mono_ms,wall_utc,kind,line,value,source,detail";

namespace {
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back: the calendar's
// arithmetic written out, so the UTC times need neither timegm nor gmtime_r (which not every
// platform has).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, so a leap day ends the
  // counted year; for 1970-01-01 the steps give exactly 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

std::string Quoted(const std::string& text) {
  // Text with no comma, quote, CR or LF goes out bare; otherwise it is wrapped in quotes with each
  // quote doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string MonoMs(std::int64_t us) {
  char buffer[32];
  // The sign is printed apart from the magnitude so that -1500 gives -1.500 rather than a negative
  // remainder after the dot.
  const char* sign = us < 0 ? "-" : "";
  const std::uint64_t magnitude = us < 0 ? static_cast<std::uint64_t>(-us) : static_cast<std::uint64_t>(us);
  std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%03" PRIu64, sign, magnitude / 1000, magnitude % 1000);
  return buffer;
}

// Splits a CSV line into fields; false when a quote is left open.
bool SplitCsv(const std::string& line, std::vector<std::string>& fields) {
  // Starts with one empty field, so an empty line yields one field; a quote opens quoting anywhere
  // in a field, and inside quotes a doubled quote stands for one.
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

bool ParseInt(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be consumed: strtoll stops at the first character it cannot take, so any
  // trailing one fails the parse.
  return *end == '\0';
}

bool ParseMonoMs(const std::string& text, std::int64_t& us) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() - dot != 4) return false;
  std::int64_t whole, part;
  if (!ParseInt(text.substr(0, dot), whole) || !ParseInt(text.substr(dot + 1), part)) return false;
  // The sign is read from the text because the whole part of -0.500 parses as 0: the result is
  // 0*1000 - 500 = -500.
  us = whole * 1000 + (text[0] == '-' ? -part : part);
  return true;
}

bool ParseWallUtc(const std::string& text, std::int64_t& us) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  // Only the exact width of FormatWallUtc's output ending in Z is taken; month and day are
  // range-checked, and the date converts to microseconds by the same calendar used for formatting.
  if (text.size() != 24 || text[23] != 'Z') return false;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d", &year, &month, &day, &hour, &minute, &second, &ms) != 7)
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  us = ((days * 24 + hour) * 60 + minute) * 60 * std::int64_t{1000000} + second * std::int64_t{1000000} + ms * 1000;
  return true;
}
}  // namespace

std::string FormatWallUtc(std::int64_t wallUs) {
  std::int64_t seconds = wallUs / 1000000;
  std::int64_t rest = wallUs % 1000000;
  // Integer division truncates toward zero, so negative times are floored by hand: -1 gives rest
  // 999999 and seconds -1, then day -1 and second 86399, which prints 1969-12-31T23:59:59.999Z.
  if (rest < 0) {
    rest += 1000000;
    --seconds;
  }
  std::int64_t days = seconds / 86400, secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(year), month, day,
                static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60), static_cast<int>(rest / 1000));
  return buffer;
}

std::string FormatCsvRow(const JournalRecord& r) {
  std::string row = std::to_string(r.seq);
  row += ',';
  row += MonoMs(r.monoUs);
  row += ',';
  row += FormatWallUtc(r.wallUs);
  row += ',';
  row += RecordKindName(r.kind);
  row += ',';
  // An unset optional leaves its column empty, keeping eight columns in header order.
  if (r.line) row += ModemLineName(*r.line);
  row += ',';
  if (r.value) row += std::to_string(*r.value);
  row += ',';
  if (r.source) row += ActorName(*r.source);
  row += ',';
  row += Quoted(r.detail);
  row += '\n';
  return row;
}

bool ParseCsvRow(const std::string& line, JournalRecord& out) {
  std::vector<std::string> f;
  // The header fails here because seq is not a number; out is assigned only once every field has
  // parsed.
  if (!SplitCsv(line, f) || f.size() != 8) return false;
  JournalRecord r;
  std::int64_t seq;
  if (!ParseInt(f[0], seq) || seq < 0) return false;
  r.seq = static_cast<std::uint64_t>(seq);
  if (!ParseMonoMs(f[1], r.monoUs) || !ParseWallUtc(f[2], r.wallUs)) return false;
  const auto kind = RecordKindFromName(f[3]);
  if (!kind) return false;
  r.kind = *kind;
  if (!f[4].empty()) {
    r.line = ModemLineFromName(f[4]);
    if (!r.line) return false;
  }
  if (!f[5].empty()) {
    std::int64_t value;
    if (!ParseInt(f[5], value)) return false;
    r.value = value;
  }
  if (!f[6].empty()) {
    r.source = ActorFromName(f[6]);
    if (!r.source) return false;
  }
  r.detail = f[7];
  out = std::move(r);
  return true;
}

std::vector<JournalRecord> ReadJournalCsv(std::istream& in) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<JournalRecord> records;
  std::size_t start = 0;
  std::string pending;  // a quoted detail may hold line breaks: lines are joined until it closes
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Text after the last LF is never parsed, as it may be a row a crash cut short.
    if (end == std::string::npos) break;  // cut short: not a whole record
    pending += text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
    // An unclosed quote means the detail holds a line break: the LF is put back and the next line
    // is joined before parsing again.
    if (!SplitCsv(pending, fields)) {
      pending += '\n';
      continue;
    }
    JournalRecord r;
    if (ParseCsvRow(pending, r)) records.push_back(std::move(r));
    pending.clear();
  }
  return records;
}

void WriteJournalCsv(std::ostream& out, const std::vector<JournalRecord>& records) {
  // The header goes first; ReadJournalCsv later skips it as a row that does not parse.
  out << kJournalCsvHeader << '\n';
  for (const auto& r : records) out << FormatCsvRow(r);
}
