#pragma once
// The endurance run's report: an HTML page that any browser opens as it is (no script, no
// style sheet or font from elsewhere, the pictures drawn here as inline SVG), and the per-cycle
// table as CSV (RFC 4180, UTF-8, LF line ends) under a header line:
//   cycle,start_utc,start_seq,verdict,verdict_utc,verdict_seq,limit_wired,open_ms,close_ms,beam_wait_ms,beam_interruptions
// Empty fields mean "none" (no timing: the limit not wired or not reached, the beam not waited for).
#include <cstdint>
#include <string>

#include "endurance/endurance_run.h"
#include "endurance/endurance_stats.h"

struct EnduranceReportData {
  std::string portName;
  EnduranceOptions options;
  std::int32_t checkIntervalSec = 1;
  std::int64_t startWallUs = 0, endWallUs = 0;
  std::string endedBecause;  // "all cycles done", "stopped by the operator", ...
  EnduranceCounts counts;
  bool limitWired = false;
  const EnduranceStats* stats = nullptr;
  std::string csvFileName;  // beside the page; empty: none
  std::string journalDirectory;
};

extern const char* const kEnduranceCsvHeader;  // without the line end
std::string FormatEnduranceCsvRow(const CycleMeasure& cycle);  // ends with '\n'

std::string FormatEnduranceHtml(const EnduranceReportData& data);

// &, <, >, " and ' as entities.
std::string HtmlEscaped(const std::string& text);

// The files' names for a run begun at `startWallUs`: "endurance-20261214-004044.html" / ".csv".
std::string EnduranceFileStem(std::int64_t startWallUs);
