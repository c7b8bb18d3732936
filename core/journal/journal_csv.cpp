#include "journal/journal_csv.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

const char* const kJournalCsvHeader = "seq,mono_ms,wall_utc,kind,line,value,source,detail";

namespace {
std::string Quoted(const std::string& text) {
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
  const char* sign = us < 0 ? "-" : "";
  const std::uint64_t magnitude = us < 0 ? static_cast<std::uint64_t>(-us) : static_cast<std::uint64_t>(us);
  std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%03" PRIu64, sign, magnitude / 1000, magnitude % 1000);
  return buffer;
}

// Splits a CSV line into fields; false when a quote is left open.
bool SplitCsv(const std::string& line, std::vector<std::string>& fields) {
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
  return *end == '\0';
}

bool ParseMonoMs(const std::string& text, std::int64_t& us) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() - dot != 4) return false;
  std::int64_t whole, part;
  if (!ParseInt(text.substr(0, dot), whole) || !ParseInt(text.substr(dot + 1), part)) return false;
  us = whole * 1000 + (text[0] == '-' ? -part : part);
  return true;
}

bool ParseWallUtc(const std::string& text, std::int64_t& us) {
  std::tm tm{};
  int ms = 0;
  if (text.size() != 24 || text[23] != 'Z') return false;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &ms) != 7)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  us = static_cast<std::int64_t>(timegm(&tm)) * 1000000 + ms * 1000;
  return true;
}
}  // namespace

std::string FormatWallUtc(std::int64_t wallUs) {
  std::int64_t seconds = wallUs / 1000000;
  std::int64_t rest = wallUs % 1000000;
  if (rest < 0) {
    rest += 1000000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(rest / 1000));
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
    if (end == std::string::npos) break;  // cut short: not a whole record
    pending += text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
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
  out << kJournalCsvHeader << '\n';
  for (const auto& r : records) out << FormatCsvRow(r);
}
