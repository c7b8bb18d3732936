#pragma once
// The journal's file format: CSV (RFC 4180) in UTF-8, one record per line ended by LF, under a
// header line:
//   seq,mono_ms,wall_utc,kind,line,value,source,detail
// mono_ms is the monotonic clock in milliseconds with three decimals; wall_utc is ISO 8601 in UTC
// with milliseconds ("2026-12-13T02:18:40.123Z"); empty fields mean "not applicable". A detail
// holding a comma, a quote or a line break is quoted, quotes doubled.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "journal/journal_record.h"

extern const char* const kJournalCsvHeader;  // without the line end

std::string FormatCsvRow(const JournalRecord& record);  // ends with '\n'
std::string FormatWallUtc(std::int64_t wallUs);

// Parses one line (without its line end). False for the header, a damaged or an unknown line.
bool ParseCsvRow(const std::string& line, JournalRecord& out);

// Every whole record of a journal file: the header, and a last line cut short by a crash (no
// line end), are left out.
std::vector<JournalRecord> ReadJournalCsv(std::istream& in);

void WriteJournalCsv(std::ostream& out, const std::vector<JournalRecord>& records);
