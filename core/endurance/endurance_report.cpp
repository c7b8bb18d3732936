/*
 * Builds the endurance run's report from EnduranceReportData. FormatEnduranceHtml writes one
 * self-contained page, section by section, into a string stream: it fills the tables from the
 * options and counts and draws each timing's histogram and the per-cycle plot as inline SVG
 * through the helpers in the unnamed namespace. FormatEnduranceCsvRow turns one CycleMeasure into
 * a CSV line in the column order of kEnduranceCsvHeader, and EnduranceFileStem names both files
 * from the run's start time. The port name, the reason the run ended, the journal directory and
 * the CSV file name pass through HtmlEscaped before they reach the page.
 */
#include "endurance/endurance_report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "journal/journal_csv.h"

// The column order must match FormatEnduranceCsvRow field by field, so a column added here needs
// its field there, in the same place.
const char* const kEnduranceCsvHeader =
    "cycle,start_utc,start_seq,verdict,verdict_utc,verdict_seq,limit_wired,open_ms,close_ms,beam_wait_ms,"
    "beam_interruptions";

namespace {

// A missing value gives an empty field, so the CSV reads it as none rather than as zero.
std::string Opt(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); }
// A sequence number of zero is treated as no record and left empty; only nonzero numbers are
// written.
std::string Seq(std::uint64_t seq) { return seq ? std::to_string(seq) : std::string(); }

// Thousands apart by a thin space, as the eye reads long counts.
std::string Count(std::int64_t n) {
  // Works on the magnitude and adds the minus sign back at the end, so a separator never lands
  // right after the sign.
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that begins a group of three counted from the right: for
    // 1234567 (seven digits) that is before index 1 and before index 4, giving 1, 234, 567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\xE2\x80\x89";
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Fixed decimals through snprintf, so SVG coordinates come out as 15.3 rather than in the stream's
// default notation.
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Embedded in the page's own style element, so the page needs no other file; .fail and .ok colour
// the failed and finished counts.
const char* const kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.2em}"
    "td,th{border:1px solid #bbb;padding:.2em .6em;text-align:right}"
    "th{background:#eee}td.l,th.l{text-align:left}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.4em}"
    ".fail{color:#b00}.ok{color:#070}svg{background:#fafafa;border:1px solid #ddd;margin:0 1em 1em 0}"
    "svg text{font:11px sans-serif;fill:#333}";

// One array of these feeds the table rows, the histograms and the plot, so its order matters: Plot
// reads index 0 as open, 1 as close and any other as beam wait.
struct Timing {
  const char* name;
  const TimingStats* stats;
  const char* colour;
};

// Writes Count, Min, Median (the 0.5 quantile), 95th percentile and Max; with no values, a single
// cell spans the four value columns and shows the `none` text instead.
void TimingRow(std::ostringstream& o, const Timing& t, const char* none) {
  o << "<tr><td class=\"l\">" << t.name << "</td>";
  if (t.stats->Count() == 0) {
    o << "<td>0</td><td colspan=\"4\" class=\"l\">" << none << "</td></tr>\n";
    return;
  }
  o << "<td>" << Count(t.stats->Count()) << "</td><td>" << t.stats->Min() << "</td><td>" << t.stats->Quantile(0.5)
    << "</td><td>" << t.stats->Quantile(0.95) << "</td><td>" << t.stats->Max() << "</td></tr>\n";
}

// Bars per histogram; the statistics split their range into this many bins.
constexpr int kBins = 20;

void Histogram(std::ostringstream& o, const Timing& t) {
  constexpr int w = 360, h = 180, left = 44, bottom = 28, top = 22;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
    << ' ' << h << "\" role=\"img\"><title>" << t.name << "</title>";
  o << "<text x=\"" << left << "\" y=\"14\">" << t.name << ", ms</text>";
  if (t.stats->Count() == 0) {
    o << "<text x=\"" << left << "\" y=\"" << h / 2 << "\">no values</text></svg>\n";
    return;
  }
  const std::vector<std::int64_t> bins = t.stats->Histogram(kBins);
  // The tallest bin scales every bar; the floor of 1 keeps the division defined when all bins are
  // empty.
  const std::int64_t most = std::max<std::int64_t>(1, *std::max_element(bins.begin(), bins.end()));
  // With these sizes the plot area is 306 px wide and 130 px high, so each of the 20 bars gets
  // 15.3 px and is drawn 1 px in from each side.
  const double plotW = w - left - 10, plotH = h - top - bottom, barW = plotW / kBins;
  for (int i = 0; i < kBins; ++i) {
    // A bin holding half the tallest bin's count is drawn 65 px high.
    const double bh = plotH * static_cast<double>(bins[static_cast<std::size_t>(i)]) / static_cast<double>(most);
    // SVG's y grows downward, so a bar's top is the baseline minus its height; the rect's title
    // carries the bin's raw count.
    o << "<rect x=\"" << Fixed(left + i * barW + 1, 1) << "\" y=\"" << Fixed(top + plotH - bh, 1) << "\" width=\""
      << Fixed(barW - 2, 1) << "\" height=\"" << Fixed(bh, 1) << "\" fill=\"" << t.colour << "\"><title>"
      << bins[static_cast<std::size_t>(i)] << "</title></rect>";
  }
  o << "<line x1=\"" << left << "\" y1=\"" << top + plotH << "\" x2=\"" << w - 10 << "\" y2=\"" << top + plotH
    << "\" stroke=\"#666\"/>";
  // Only the ends are labelled: the minimum on the left, the maximum on the right, and the tallest
  // count against 0 on the vertical axis.
  o << "<text x=\"" << left << "\" y=\"" << h - 10 << "\">" << t.stats->Min() << "</text>";
  o << "<text x=\"" << w - 10 << "\" y=\"" << h - 10 << "\" text-anchor=\"end\">" << t.stats->Max() << "</text>";
  o << "<text x=\"" << left - 4 << "\" y=\"" << top + 8 << "\" text-anchor=\"end\">" << most << "</text>";
  o << "<text x=\"" << left - 4 << "\" y=\"" << top + plotH << "\" text-anchor=\"end\">0</text></svg>\n";
}

// The timings against the cycle number: one series of dots per timing, failed cycles ringed red.
void Plot(std::ostringstream& o, const EnduranceStats& stats, const Timing* timings, int n) {
  // These margins leave a plot area of 696 by 204 px.
  constexpr int w = 760, h = 260, left = 52, bottom = 30, top = 26, right = 12;
  const auto& samples = stats.Samples();
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
    << ' ' << h << "\" role=\"img\"><title>timings per cycle</title>";
  if (samples.empty()) {
    o << "<text x=\"" << left << "\" y=\"" << h / 2 << "\">no cycles</text></svg>\n";
    return;
  }
  // Starts at 1 so that y divides by a nonzero maximum even when every timing is zero.
  std::int64_t maxMs = 1;
  for (const auto& s : samples) maxMs = std::max<std::int64_t>({maxMs, s.openMs, s.closeMs, s.beamWaitMs});
  // last is at least first + 1, so x never divides by zero: with a single cycle numbered 5 the
  // span is 5 to 6 and its dots sit at the left edge.
  const std::int64_t first = samples.front().number, last = std::max(samples.back().number, first + 1);
  const double plotW = w - left - right, plotH = h - top - bottom;
  // Maps a cycle number linearly across the plot's width and a time up its height, with 0 ms on
  // the baseline.
  auto x = [&](std::int64_t c) { return left + plotW * static_cast<double>(c - first) / static_cast<double>(last - first); };
  auto y = [&](std::int64_t ms) { return top + plotH - plotH * static_cast<double>(ms) / static_cast<double>(maxMs); };
  o << "<line x1=\"" << left << "\" y1=\"" << top + plotH << "\" x2=\"" << w - right << "\" y2=\"" << top + plotH
    << "\" stroke=\"#666\"/><line x1=\"" << left << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\""
    << top + plotH << "\" stroke=\"#666\"/>";
  for (int i = 0; i < n; ++i) {
    o << "<g fill=\"" << timings[i].colour << "\">";
    for (const auto& s : samples) {
      // The series index picks the field: 0 is open, 1 is close and any other is beam wait,
      // matching the order of the timings array the page passes in.
      const std::int32_t v = i == 0 ? s.openMs : i == 1 ? s.closeMs : s.beamWaitMs;
      // Negative values are not drawn, so a cycle without that timing leaves no dot in the series.
      if (v < 0) continue;
      o << "<circle cx=\"" << Fixed(x(s.number), 1) << "\" cy=\"" << Fixed(y(v), 1) << "\" r=\"2\"/>";
    }
    o << "</g>";
    // Legend entries start 150 px apart along the top.
    o << "<text x=\"" << left + 10 + i * 150 << "\" y=\"16\" fill=\"" << timings[i].colour << "\">\xE2\x97\x8F "
      << timings[i].name << "</text>";
  }
  o << "<g fill=\"none\" stroke=\"#c00\">";
  for (const auto& s : samples)
    if (s.failed) o << "<circle cx=\"" << Fixed(x(s.number), 1) << "\" cy=\"" << top + plotH << "\" r=\"4\"/>";
  o << "</g>";
  o << "<text x=\"" << left - 4 << "\" y=\"" << top + 8 << "\" text-anchor=\"end\">" << maxMs << "</text>";
  o << "<text x=\"" << left - 4 << "\" y=\"" << top + plotH << "\" text-anchor=\"end\">0 ms</text>";
  o << "<text x=\"" << left << "\" y=\"" << h - 10 << "\">cycle " << first << "</text>";
  o << "<text x=\"" << w - right << "\" y=\"" << h - 10 << "\" text-anchor=\"end\">" << samples.back().number
    << "</text></svg>\n";
}

}  // namespace

// The double quote is escaped too, so the result can go inside a double-quoted attribute such as
// the link's href.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FormatEnduranceCsvRow(const CycleMeasure& c) {
  // A missing start or verdict time gives an empty field, as does a zero seq; limit_wired is
  // written as 1 or 0, and beam_interruptions is always a number.
  std::string row = std::to_string(c.number) + ',' + (c.startWallUs ? FormatWallUtc(c.startWallUs) : "") + ',' +
                    Seq(c.startSeq) + ',' + CycleVerdictName(c.verdict) + ',' +
                    (c.verdictWallUs ? FormatWallUtc(c.verdictWallUs) : "") + ',' + Seq(c.verdictSeq) + ',' +
                    (c.limitWired ? "1" : "0") + ',' + Opt(c.openMs) + ',' + Opt(c.closeMs) + ',' +
                    Opt(c.beamWaitMs) + ',' + std::to_string(c.beamInterruptions) + '\n';
  return row;
}

// Keeps the digits of the first 19 characters (the date and the time to whole seconds), turns the
// T between them into a dash and drops the other punctuation and the fraction; a shorter string
// gives a shorter stem.
std::string EnduranceFileStem(std::int64_t startWallUs) {
  const std::string utc = FormatWallUtc(startWallUs);  // 2026-12-14T00:40:44.123Z
  std::string stem = "endurance-";
  for (std::size_t i = 0; i < 19 && i < utc.size(); ++i) {
    const char c = utc[i];
    if (c >= '0' && c <= '9') stem += c;
    if (c == 'T') stem += '-';
  }
  return stem;
}

std::string FormatEnduranceHtml(const EnduranceReportData& d) {
  // Without statistics the page is still built from an empty set: the timing rows show their none
  // text and the drawings say no values or no cycles.
  static const EnduranceStats kNoStats;
  const EnduranceStats& stats = d.stats ? *d.stats : kNoStats;
  const EnduranceOptions& opt = d.options;
  std::ostringstream o;
  o << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<title>\xD0\xA0\xD0\xB5\xD1\x81\xD1\x83\xD1\x80\xD1\x81\xD0\xBD\xD1\x8B\xD0\xB9 "
       "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xBD: "
    << HtmlEscaped(d.portName) << ", " << FormatWallUtc(d.startWallUs) << "</title>\n<style>" << kStyle
    << "</style>\n</head>\n<body>\n";
  // "Ресурсный прогон шлагбаума"
  o << "<h1>\xD0\xA0\xD0\xB5\xD1\x81\xD1\x83\xD1\x80\xD1\x81\xD0\xBD\xD1\x8B\xD0\xB9 "
       "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xBD "
       "\xD1\x88\xD0\xBB\xD0\xB0\xD0\xB3\xD0\xB1\xD0\xB0\xD1\x83\xD0\xBC\xD0\xB0</h1>\n";

  // "Настройки"
  o << "<h2>\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8</h2>\n<table id=\"settings\">\n";
  // Values go in as given, so each caller escapes text that comes from outside; the link row
  // builds its own markup around escaped names.
  auto row = [&](const std::string& name, const std::string& value) {
    o << "<tr><th class=\"l\">" << name << "</th><td class=\"l\">" << value << "</td></tr>\n";
  };
  row("Port", HtmlEscaped(d.portName));
  // A count of zero means the run goes on until it is stopped.
  row("Cycles asked", opt.cycles == 0 ? "until stopped" : Count(opt.cycles));
  row("Pause between cycles", std::to_string(opt.pauseMs) + " ms");
  row("Stop on first failure", opt.stopOnFirstFailure ? "yes" : "no");
  row("Check interval / period", std::to_string(d.checkIntervalSec) + " s / " + std::to_string(opt.periodMs) + " ms");
  row("Limit time-out", std::to_string(opt.limitTimeoutMs) + " ms");
  row("Beam time-out", std::to_string(opt.beamTimeoutMs) + " ms");
  row("Started (UTC)", FormatWallUtc(d.startWallUs));
  row("Ended (UTC)", FormatWallUtc(d.endWallUs));
  row("Ended because", HtmlEscaped(d.endedBecause));
  if (!d.journalDirectory.empty()) row("Journal", HtmlEscaped(d.journalDirectory));
  if (!d.csvFileName.empty())
    row("Per-cycle table", "<a href=\"" + HtmlEscaped(d.csvFileName) + "\">" + HtmlEscaped(d.csvFileName) + "</a>");
  o << "</table>\n";

  // "Итоги"
  o << "<h2>\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3\xD0\xB8</h2>\n<table id=\"counts\">\n";
  o << "<tr><th class=\"l\">Cycles done</th><td id=\"done\">" << Count(d.counts.done) << "</td></tr>\n";
  o << "<tr><th class=\"l\">Finished</th><td id=\"finished\" class=\"ok\">" << Count(d.counts.finished) << "</td></tr>\n";
  o << "<tr><th class=\"l\">Failed</th><td id=\"failed\" class=\"fail\">" << Count(d.counts.failed) << "</td></tr>\n";
  // Lists each verdict other than Finished that occurred at least once; the row id is the
  // verdict's CSV name.
  for (int v = 0; v < kCycleVerdictCount; ++v) {
    const auto verdict = static_cast<CycleVerdict>(v);
    if (verdict == CycleVerdict::Finished || d.counts.byVerdict[v] == 0) continue;
    o << "<tr><td class=\"l\">&nbsp;&nbsp;" << CycleVerdictText(verdict) << "</td><td id=\""
      << CycleVerdictName(verdict) << "\">" << Count(d.counts.byVerdict[v]) << "</td></tr>\n";
  }
  o << "</table>\n";

  const Timing timings[] = {
      {"press to open limit", &stats.open, "#1f77b4"},
      {"closing press to limit off", &stats.close, "#2ca02c"},
      {"wait for the beam", &stats.beamWait, "#ff7f0e"},
  };
  // Both the open and the close timing depend on the open limit, so their empty rows say whether
  // the limit was never wired or simply gave no timing; the beam wait has no limit to blame and
  // just shows none.
  const char* noLimit = d.limitWired ? "none" : "not wired (DCD never changed)";
  // "Времена, мс"
  o << "<h2>\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0, \xD0\xBC\xD1\x81</h2>\n<table id=\"timings\">\n"
       "<tr><th class=\"l\">Timing</th><th>Cycles</th><th>Min</th><th>Median</th><th>95th percentile</th><th>Max</th>"
       "</tr>\n";
  TimingRow(o, timings[0], noLimit);
  TimingRow(o, timings[1], noLimit);
  TimingRow(o, timings[2], "none");
  o << "</table>\n";

  // "Гистограммы"
  o << "<h2>\xD0\x93\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B</h2>\n<div>\n";
  for (const auto& t : timings) Histogram(o, t);
  o << "</div>\n";
  // "Времена по циклам"
  o << "<h2>\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0 \xD0\xBF\xD0\xBE "
       "\xD1\x86\xD0\xB8\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xBC</h2>\n";
  // When the statistics keep only every Nth cycle, the page says so, because the plot's dots then
  // do not cover every cycle.
  if (stats.SampleStride() > 1) o << "<p>Every " << stats.SampleStride() << "th cycle shown.</p>\n";
  Plot(o, stats, timings, 3);

  // "Отказы"
  o << "<h2>\xD0\x9E\xD1\x82\xD0\xBA\xD0\xB0\xD0\xB7\xD1\x8B</h2>\n";
  // Lists the failures the statistics kept; those it did not keep are only counted here.
  if (stats.Failures().empty()) {
    o << "<p>None.</p>\n";
  } else {
    o << "<table id=\"failures\">\n<tr><th>Cycle</th><th class=\"l\">Time (UTC)</th><th class=\"l\">Reason</th>"
         "<th>Press seq</th><th>Verdict seq</th></tr>\n";
    for (const auto& f : stats.Failures())
      o << "<tr><td>" << f.number << "</td><td class=\"l\">" << FormatWallUtc(f.verdictWallUs)
        << "</td><td class=\"l\">" << CycleVerdictText(f.verdict) << "</td><td>" << Seq(f.startSeq) << "</td><td>"
        << Seq(f.verdictSeq) << "</td></tr>\n";
    o << "</table>\n";
    if (stats.FailuresNotListed() > 0)
      o << "<p>" << Count(stats.FailuresNotListed()) << " more failures are in the per-cycle table.</p>\n";
  }
  o << "</body>\n</html>\n";
  return o.str();
}
