// The endurance report's writer: the statistics it prints (min, median, 95th percentile, max,
// histograms), the per-cycle CSV row, what it escapes, and that the page needs nothing from
// elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "endurance/endurance_report.h"
#include "endurance/endurance_stats.h"

namespace {

// Counts matches of part in text, overlaps included, because each search resumes one character
// past the previous match's start: "aa" in "aaa" counts 2.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(EnduranceStats, QuantilesAndHistogramsAreExact) {
  TimingStats t;
  for (int v = 1; v <= 100; ++v) t.Add(v * 10);  // 10 ... 1000
  EXPECT_EQ(t.Count(), 100);
  EXPECT_EQ(t.Min(), 10);
  EXPECT_EQ(t.Max(), 1000);
  EXPECT_EQ(t.Quantile(0.5), 500);   // nearest rank: the 50th of 100
  EXPECT_EQ(t.Quantile(0.95), 950);  // the 95th
  EXPECT_EQ(t.Quantile(1.0), 1000);
  // The 100 values span 10 to 1000 evenly, so ten bins over that range take ten values each, as
  // the loop below expects.
  const std::vector<std::int64_t> bins = t.Histogram(10);
  ASSERT_EQ(bins.size(), 10u);
  for (std::int64_t b : bins) EXPECT_EQ(b, 10);
  TimingStats one;
  one.Add(7);
  EXPECT_EQ(one.Quantile(0.95), 7);
  // With a single sample, min equals max and the range has no width; the expected vector puts that
  // sample in the first of the four bins.
  EXPECT_EQ(one.Histogram(4), (std::vector<std::int64_t>{1, 0, 0, 0}));
  // A TimingStats with no samples answers 0 for a quantile.
  EXPECT_EQ(TimingStats().Quantile(0.5), 0);
  // Above a minute, whole seconds: the table of values stays small, the extremes exact.
  TimingStats slow;
  // The values 60'001 to 65'000 ms fall within whole seconds 60 to 65, which is six values, so the
  // bound of 7 holds. Max must still report 65'000 exactly.
  for (int i = 0; i < 5000; ++i) slow.Add(60'001 + i);
  EXPECT_EQ(slow.Max(), 65'000);
  EXPECT_LE(slow.DistinctValues(), 7u);
}

TEST(EnduranceStats, SamplesThinOutAndFailuresAreBounded) {
  EnduranceStats stats;
  // Every tenth of 100'000 cycles fails, which gives 10'000 failures. Only kMaxFailuresListed of
  // them are kept; the rest appear as a count in FailuresNotListed.
  for (int n = 1; n <= 100'000; ++n) {
    CycleMeasure c;
    c.number = n;
    c.openMs = 3000 + n % 7;
    c.verdict = n % 10 == 0 ? CycleVerdict::LimitNotReached : CycleVerdict::Finished;
    stats.Add(c);
  }
  EXPECT_LE(stats.Samples().size(), EnduranceStats::kMaxSamples);
  EXPECT_GE(stats.Samples().size(), EnduranceStats::kMaxSamples / 2);
  // The samples are thinned by a stride, so the last one kept has a number that is a multiple of
  // SampleStride.
  EXPECT_EQ(stats.Samples().back().number % stats.SampleStride(), 0);
  EXPECT_EQ(stats.Failures().size(), EnduranceStats::kMaxFailuresListed);
  EXPECT_EQ(stats.FailuresNotListed(), 10'000 - static_cast<std::int64_t>(EnduranceStats::kMaxFailuresListed));
  EXPECT_EQ(stats.open.Count(), 100'000);
}

TEST(EnduranceReport, CsvRows) {
  CycleMeasure c;
  c.number = 12;
  c.startWallUs = 1'765'000'000'123'000;
  c.startSeq = 345;
  c.verdict = CycleVerdict::LimitNotLeft;
  c.verdictWallUs = 1'765'000'010'000'000;
  c.verdictSeq = 351;
  c.limitWired = true;
  c.openMs = 3012;
  c.beamWaitMs = 0;
  c.beamInterruptions = 2;
  // The row has eleven fields. Wall times print as UTC with milliseconds, limitWired prints as 1
  // or 0, the unset closeMs prints as an empty field, and a beamWaitMs of 0 still prints "0".
  EXPECT_EQ(FormatEnduranceCsvRow(c),
            "12,2025-12-06T05:46:40.123Z,345,limit_not_left,2025-12-06T05:46:50.000Z,351,1,3012,,0,2\n");
  CycleMeasure none;
  none.number = 1;
  none.verdict = CycleVerdict::PressNotSent;
  // A press that was never sent has no wall times or sequence numbers. Those print as empty
  // fields, while limitWired and beamInterruptions still print 0.
  EXPECT_EQ(FormatEnduranceCsvRow(none), "1,,,press_not_sent,,,0,,,,0\n");
  EXPECT_EQ(Occurrences(kEnduranceCsvHeader, ","), 10u);
  // The stem keeps the start time only to the second, so the .123 is dropped.
  EXPECT_EQ(EnduranceFileStem(1'765'000'000'123'000), "endurance-20251206-054640");
}

TEST(EnduranceReport, PageNumbersEscapingAndNothingFromElsewhere) {
  EnduranceStats stats;
  for (int n = 1; n <= 20; ++n) {
    CycleMeasure c;
    c.number = n;
    c.startSeq = static_cast<std::uint64_t>(n * 10);
    c.verdictSeq = static_cast<std::uint64_t>(n * 10 + 5);
    c.verdictWallUs = 1'765'000'000'000'000 + n * 1'000'000;
    c.limitWired = true;
    c.openMs = 1000 + n;  // 1001 ... 1020
    c.closeMs = 200;
    // Nineteen cycles waited 0 ms and the last waited 9000 ms. Nearest-rank p95 is the 19th of 20,
    // so it stays 0 and only the max shows 9000.
    c.beamWaitMs = n == 20 ? 9000 : 0;
    // Cycle 7 is the only failure. Its verdict time is start plus 7 s and its sequence numbers are
    // 70 and 75, which the failure row below must show.
    c.verdict = n == 7 ? CycleVerdict::BeamNeverClear : CycleVerdict::Finished;
    stats.Add(c);
  }
  EnduranceReportData d;
  // The port's name carries each HTML special character: <, >, ', & and ".
  d.portName = "SIM:<script>alert('x')</script>&\"";
  d.options.cycles = 20;
  d.options.pauseMs = 300;
  d.startWallUs = 1'765'000'000'000'000;
  d.endWallUs = d.startWallUs + 60'000'000;
  d.endedBecause = "all cycles done";
  d.counts.done = 20;
  d.counts.finished = 19;
  d.counts.failed = 1;
  // The counts are set here directly, not derived from stats; the page prints them as given.
  d.counts.byVerdict[static_cast<int>(CycleVerdict::BeamNeverClear)] = 1;
  d.limitWired = true;
  d.stats = &stats;
  d.csvFileName = "endurance-20251206-054640.csv";
  const std::string page = FormatEnduranceHtml(d);

  EXPECT_EQ(page.find("<script"), std::string::npos) << "the port's name is escaped";
  EXPECT_NE(page.find("SIM:&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
  EXPECT_EQ(page.find("http://www.w3.org/2000/svg"), page.find("http"))
      << "the only address is SVG's name space, which loads nothing";
  // There are four SVG elements: one for each of the three histograms and one for the plot.
  EXPECT_EQ(Occurrences(page, "<svg"), 4u) << "three histograms and the plot";
  EXPECT_NE(page.find("<td id=\"done\">20</td>"), std::string::npos);
  EXPECT_NE(page.find("<td id=\"failed\" class=\"fail\">1</td>"), std::string::npos);
  EXPECT_NE(page.find("<td id=\"beam_never_clear\">1</td>"), std::string::npos);
  // press to open limit: 20 cycles, min 1001, median 1010, p95 1019, max 1020
  EXPECT_NE(page.find("<td class=\"l\">press to open limit</td><td>20</td><td>1001</td><td>1010</td><td>1019</td>"
                      "<td>1020</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"l\">wait for the beam</td><td>20</td><td>0</td><td>0</td><td>0</td><td>9000</td>"),
            std::string::npos);
  // The failure's row: cycle, time, reason, the journal's sequence numbers.
  EXPECT_NE(page.find("<tr><td>7</td><td class=\"l\">2025-12-06T05:46:47.000Z</td><td class=\"l\">beam not clear "
                      "within the time-out</td><td>70</td><td>75</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"endurance-20251206-054640.csv\">"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);

  // A limit never wired says so instead of timings.
  EnduranceStats empty;
  // With no samples and the limit marked unwired, the page must show the not-wired text in place
  // of the limit's timings.
  d.stats = &empty;
  d.limitWired = false;
  EXPECT_NE(FormatEnduranceHtml(d).find("not wired (DCD never changed)"), std::string::npos);
}

}  // namespace
