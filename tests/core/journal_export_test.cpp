// The journal's formats read back by independent readers: its own CSV reader, a small VCD parser
// written here from the standard's grammar, and sigrok-cli (PulseView's library) reading the VCD.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>

#include "journal/journal_csv.h"
#include "journal/journal_stats.h"
#include "journal/journal_traces.h"
#include "journal/vcd_writer.h"
#include "temp_dir.h"

namespace {

constexpr std::int64_t kWall = 1'765'000'000'000'000;

JournalRecord Rec(std::int64_t ms, RecordKind kind, std::optional<ModemLine> line = std::nullopt,
                  std::optional<std::int64_t> value = std::nullopt, std::optional<Actor> source = std::nullopt,
                  std::string detail = {}) {
  static std::uint64_t seq = 0;
  JournalRecord r;
  r.seq = ++seq;
  r.monoUs = ms * 1000;
  r.wallUs = kWall + ms * 1000;
  r.kind = kind;
  r.line = line;
  r.value = value;
  r.source = source;
  r.detail = std::move(detail);
  return r;
}

// Two cycles: the first with a car (beam broken 1.5 s, DCD 3 s after the press), the second
// with the beam broken when the session ends.
std::vector<JournalRecord> TwoCycles() {
  using K = RecordKind;
  using L = ModemLine;
  return {
      Rec(0, K::SessionStart, {}, {}, {}, "barrier-emulator journal 1"),
      Rec(0, K::PortOpened, {}, {}, {}, "SIM"),
      Rec(0, K::Output, L::Rts, 1),
      Rec(100, K::Input, L::Dsr, 1),
      Rec(1000, K::Press, L::Dtr, 1, Actor::Operator),
      Rec(1000, K::CycleOpened, {}, 1),
      Rec(2100, K::Release, L::Dtr, 0, Actor::Automation),
      Rec(4000, K::Input, L::Dcd, 1),
      Rec(4000, K::Input, L::Dsr, 0),
      Rec(4000, K::CarInBeam, {}, 1),
      Rec(5500, K::Input, L::Dsr, 1),
      Rec(5500, K::BeamClear, {}, 1),
      Rec(7200, K::Press, L::Dtr, 1, Actor::Automation),
      Rec(7200, K::ClosingPress, {}, 1),
      Rec(7300, K::Input, L::Dcd, 0),
      Rec(8300, K::Release, L::Dtr, 0, Actor::Automation),
      Rec(8300, K::CycleClosed, {}, 1, {}, "finished"),
      Rec(9000, K::Input, L::Ri, 1),
      Rec(9100, K::Input, L::Ri, 0),
      Rec(10000, K::Press, L::Dtr, 1, Actor::Operator),
      Rec(10000, K::CycleOpened, {}, 2),
      Rec(11100, K::Release, L::Dtr, 0, Actor::Automation),
      Rec(13500, K::Input, L::Dcd, 1),
      Rec(14000, K::Input, L::Dsr, 0),
      Rec(14000, K::CarInBeam, {}, 2),
      Rec(15000, K::Error, {}, {}, {}, "Ошибка записи в порт, \"COM3\"\nещё строка"),
      Rec(16000, K::CycleAbandoned, {}, 2, {}, "beam_broken"),
      Rec(16000, K::SessionEnd),
  };
}

TEST(JournalCsv, ReadsBackEveryFieldAndDropsALineCutShort) {
  const auto records = TwoCycles();
  std::ostringstream out;
  WriteJournalCsv(out, records);
  const std::string text = out.str();
  EXPECT_EQ(text.substr(0, text.find('\n')), "seq,mono_ms,wall_utc,kind,line,value,source,detail");
  EXPECT_NE(text.find(",1000.000,2025-12-06T05:46:41.000Z,press,DTR,1,operator,\n"), std::string::npos) << text;
  std::istringstream in(text);
  EXPECT_EQ(ReadJournalCsv(in), records);

  // A crash in the middle of the last line: every whole record, nothing of the broken one.
  for (std::size_t cut : {text.size() - 1, text.size() - 10, text.rfind("session_end")}) {
    // Each cut leaves the last row unfinished: size-1 drops only its closing newline, size-10 ends
    // inside it, and the rfind cut ends just before its kind field. The reader must drop that row
    // and keep every earlier one.
    std::istringstream partial(text.substr(0, cut));
    const auto back = ReadJournalCsv(partial);
    ASSERT_EQ(back.size(), records.size() - 1) << cut;
    EXPECT_EQ(back.back(), records[records.size() - 2]);
  }
}

// The wall clock in the files is UTC by the calendar's own arithmetic: leap days, centuries, and
// times before 1970 come out and read back exactly.
TEST(JournalCsv, WallTimesByTheCalendar) {
  // Microseconds since 1970 and the text they must format to. Negative values lie before 1970, so
  // -1000 must land in the previous day at .999 rather than round toward zero. 2100 is no leap
  // year, so its day after 28 February is 1 March.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951'827'696'789'000, "2000-02-29T12:34:56.789Z"},
      {-1000, "1969-12-31T23:59:59.999Z"},
      {4'107'542'400'001'000, "2100-03-01T00:00:00.001Z"},
      {1'765'000'000'000'000, "2025-12-06T05:46:40.000Z"},
      {-2'208'988'800'000'000, "1900-01-01T00:00:00.000Z"},
  };
  for (const auto& [us, text] : cases) {
    EXPECT_EQ(FormatWallUtc(us), text);
    JournalRecord r;
    r.wallUs = us;
    r.kind = RecordKind::SessionEnd;
    JournalRecord back;
    std::string row = FormatCsvRow(r);
    // The row is parsed without its terminating newline, so the last character is removed first.
    row.pop_back();
    ASSERT_TRUE(ParseCsvRow(row, back)) << row;
    EXPECT_EQ(back.wallUs, us) << text;
  }
}

// ---- A VCD reader of our own ----------------------------------------------------------------
struct Vcd {
  std::string timescale;
  // Filled from each $var, so a value change can be looked up by its short identifier.
  std::map<std::string, std::string> nameOf;                      // identifier -> name
  // Changes in the order they were read; a signal declared but never changed keeps an empty list.
  std::map<std::string, std::vector<std::pair<long, char>>> values;  // name -> (time, value)
  long endTime = 0;
  // Holds the most recent problem found, so an empty string means the whole dump parsed without
  // any.
  std::string error;

  // Returns the value of the last change at or before t, or 'x' if none came yet. For example, a
  // change to '1' at 100 gives '0' at 99 and '1' at 100 when the signal started at '0'. values.at
  // throws for a name that was never declared.
  char At(const std::string& name, long t) const {
    char v = 'x';
    for (const auto& [time, value] : values.at(name))
      if (time <= t) v = value;
    return v;
  }
};

Vcd ParseVcd(const std::string& text) {
  Vcd vcd;
  std::istringstream in(text);
  std::string token;
  // -1 stands for no time stamp read yet, so a value change before the first #time is flagged.
  long now = -1;
  bool definitions = true;
  while (in >> token) {
    if (token == "$timescale") {
      std::string t;
      while (in >> t && t != "$end") vcd.timescale += (vcd.timescale.empty() ? "" : " ") + t;
    } else if (token == "$var") {
      std::string type, width, id, name, end;
      in >> type >> width >> id >> name >> end;
      // Only single-bit wires are accepted; anything else is recorded as an error.
      if (type != "wire" || width != "1" || end != "$end") vcd.error = "bad $var " + name;
      vcd.nameOf[id] = name;
      // Creates an empty change list so every declared signal counts in values.size().
      vcd.values[name];
    } else if (token == "$enddefinitions") {
      in >> token;
      definitions = false;
    } else if (token == "$dumpvars" || token == "$end") {
    } else if (token[0] == '$') {
      std::string t;
      // Any other section, such as $scope or $date, is skipped through its $end.
      while (in >> t && t != "$end") {}
    } else if (definitions) {
      vcd.error = "stray token before $enddefinitions: " + token;
    } else if (token[0] == '#') {
      const long t = std::stol(token.substr(1));
      // Time stamps must not decrease, and the last one read becomes endTime.
      if (t < now) vcd.error = "time goes back at " + token;
      now = t;
      vcd.endTime = t;
    } else if (token[0] == '0' || token[0] == '1' || token[0] == 'x') {
      const auto id = vcd.nameOf.find(token.substr(1));
      if (id == vcd.nameOf.end() || now < 0) {
        vcd.error = "value without variable or time: " + token;
        continue;
      }
      auto& list = vcd.values[id->second];
      // A change to the value the signal already has is flagged, so the writer must emit real
      // transitions only.
      if (!list.empty() && list.back().second == token[0]) vcd.error = "repeated value " + token;
      list.emplace_back(now, token[0]);
    } else {
      vcd.error = "unknown token " + token;
    }
  }
  return vcd;
}

TEST(JournalVcd, EveryLineAndTheCyclesReadBackAtTheirTimes) {
  const auto records = TwoCycles();
  std::ostringstream out;
  WriteVcd(out, records);
  const Vcd vcd = ParseVcd(out.str());
  ASSERT_EQ(vcd.error, "");
  EXPECT_EQ(vcd.timescale, "1 ms");
  // Nine one-bit signals: the seven modem lines plus CYCLE and BEAM_BROKEN.
  EXPECT_EQ(vcd.values.size(), 9u);
  EXPECT_EQ(vcd.endTime, 16000);
  struct Probe {
    const char* signal;
    long ms;
    char want;
  };
  // TX and CTS never change in the records, so their '0' at 16000 must come from the initial dump.
  // CYCLE and BEAM_BROKEN at 16000 show that abandoning the cycle and ending the session both
  // bring them down.
  for (const Probe& p : std::vector<Probe>{
           {"RTS", 0, '1'},        {"DSR", 99, '0'},      {"DSR", 100, '1'},     {"DTR", 999, '0'},
           {"DTR", 1000, '1'},     {"DTR", 2100, '0'},    {"DCD", 4000, '1'},    {"DSR", 4000, '0'},
           {"DSR", 5500, '1'},     {"DTR", 7200, '1'},    {"DCD", 7300, '0'},    {"RI", 9050, '1'},
           {"RI", 9100, '0'},      {"TX", 16000, '0'},    {"CTS", 16000, '0'},   {"CYCLE", 999, '0'},
           {"CYCLE", 1000, '1'},   {"CYCLE", 8300, '0'},  {"CYCLE", 10000, '1'}, {"CYCLE", 16000, '0'},
           {"BEAM_BROKEN", 4000, '1'}, {"BEAM_BROKEN", 5500, '0'}, {"BEAM_BROKEN", 14000, '1'},
           {"BEAM_BROKEN", 16000, '0'}})
    EXPECT_EQ(vcd.At(p.signal, p.ms), p.want) << p.signal << " at " << p.ms;
}

TEST(JournalVcd, ARangeStartsWithTheLevelsOfItsFirstMoment) {
  const auto records = TwoCycles();
  std::ostringstream out;
  // The range runs from 5000 ms to 7250 ms in microseconds. Its times restart at zero, so endTime
  // is 7250-5000 = 2250 and the press at 7200 appears at 2200.
  WriteVcd(out, records, 5000 * 1000, 7250 * 1000);  // inside the first cycle, a car in the beam
  const Vcd vcd = ParseVcd(out.str());
  ASSERT_EQ(vcd.error, "");
  EXPECT_EQ(vcd.endTime, 2250);
  // At time 0 the dump must carry the levels in force at 5000 ms: cycle open, car in the beam, DSR
  // low, DCD high. DSR's rise at 5500 then appears at 500.
  EXPECT_EQ(vcd.At("CYCLE", 0), '1');
  EXPECT_EQ(vcd.At("BEAM_BROKEN", 0), '1');
  EXPECT_EQ(vcd.At("DSR", 0), '0');
  EXPECT_EQ(vcd.At("DCD", 0), '1');
  EXPECT_EQ(vcd.At("DSR", 500), '1');
  EXPECT_EQ(vcd.At("DTR", 2199), '0');
  EXPECT_EQ(vcd.At("DTR", 2200), '1');
  EXPECT_EQ(vcd.At("DCD", 2250), '1');  // its fall at 7300 lies beyond the range
}

#ifndef _WIN32  // a Linux program
// sigrok-cli, the command line of PulseView's library, samples the dump at 1 kHz.
TEST(JournalVcd, SigrokReadsTheDump) {
  TempDir dir;
  const std::string path = dir.Path() + "/cycles.vcd";
  {
    std::ofstream file(path);
    WriteVcd(file, TwoCycles());
  }
  // stderr is merged into the pipe so a failure message can show what sigrok-cli printed. The path
  // is single-quoted for the shell.
  FILE* pipe = ::popen(("sigrok-cli -I vcd -i '" + path + "' -O csv 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << "sigrok-cli (Debian package sigrok-cli) failed:\n" << output.substr(0, 2000);

  std::istringstream in(output);
  std::string line, channels;
  std::vector<std::string> samples;
  while (std::getline(in, line)) {
    // The CSV output names its channels on a "; Channels" comment line. Sample rows are the lines
    // that begin with a level.
    if (line.rfind("; Channels", 0) == 0) channels = line;
    if (!line.empty() && (line[0] == '0' || line[0] == '1')) samples.push_back(line);
  }
  EXPECT_NE(channels.find("DTR, RTS, TX, CTS, DSR, DCD, RI, CYCLE, BEAM_BROKEN"), std::string::npos) << output.substr(0, 500);
  // At 1 kHz there is one row per millisecond, so 16 s of journal must give well over 15000 rows.
  ASSERT_GE(samples.size(), 15000u);
  // Each row is single-digit levels separated by commas, so column c sits at character 2c. For
  // example, column 4 is DSR at index 8. Row ms is taken as time ms from the dump's start.
  auto sample = [&](std::size_t ms, int column) { return samples.at(ms).at(static_cast<std::size_t>(column) * 2); };
  EXPECT_EQ(sample(999, 0), '0');   // DTR before the press
  EXPECT_EQ(sample(1000, 0), '1');  // the press
  EXPECT_EQ(sample(2099, 0), '1');
  EXPECT_EQ(sample(2100, 0), '0');
  EXPECT_EQ(sample(4000, 4), '0');  // DSR: the car in the beam
  EXPECT_EQ(sample(5499, 4), '0');
  EXPECT_EQ(sample(5500, 4), '1');
  EXPECT_EQ(sample(4500, 8), '1');  // BEAM_BROKEN
}
#endif  // !_WIN32

// ---- Counters ------------------------------------------------------------------------------
TEST(JournalStatsTest, CountsCyclesCarsAndTheirTimes) {
  const JournalStats stats = ComputeStats(TwoCycles());
  // Two cycles opened but only the first closed as finished. Press to DCD is 4000-1000 = 3000 ms
  // and 13500-10000 = 3500 ms, so the median of the two is 3250. The only cleared beam lasted
  // 5500-4000 = 1500 ms.
  EXPECT_EQ(stats.cyclesRun, 2);
  EXPECT_EQ(stats.cyclesFinished, 1);
  EXPECT_EQ(stats.carsPassed, 1);
  EXPECT_EQ(stats.beamBroken.count, 1);  // the second car never cleared the beam
  EXPECT_DOUBLE_EQ(stats.beamBroken.maxMs, 1500);
  EXPECT_EQ(stats.pressToDcd.count, 2);
  EXPECT_DOUBLE_EQ(stats.pressToDcd.minMs, 3000);
  EXPECT_DOUBLE_EQ(stats.pressToDcd.maxMs, 3500);
  EXPECT_DOUBLE_EQ(stats.pressToDcd.medianMs, 3250);
}

TEST(JournalStatsTest, SpreadTakesTheMiddleOrTheMeanOfTheTwoMiddles) {
  struct Case {
    std::vector<double> values;
    double min, median, max;
  };
  // The values arrive unsorted. {9,1,5} sorts to 1,5,9 with median 5; {4,1,3,10} sorts to 1,3,4,10
  // with median (3+4)/2 = 3.5.
  for (const Case& c : std::vector<Case>{{{5}, 5, 5, 5}, {{9, 1, 5}, 1, 5, 9}, {{4, 1, 3, 10}, 1, 3.5, 10}}) {
    const Spread s = SpreadOf(c.values);
    EXPECT_EQ(s.count, static_cast<int>(c.values.size()));
    EXPECT_DOUBLE_EQ(s.minMs, c.min);
    EXPECT_DOUBLE_EQ(s.medianMs, c.median);
    EXPECT_DOUBLE_EQ(s.maxMs, c.max);
  }
  // An empty list gives a count of zero and no other check.
  EXPECT_EQ(SpreadOf({}).count, 0);
}

// The counter keeps each different time once, with how often it came, not every time: the spread
// is the one of all the times (the extremes exact, the median to the millisecond, to the second
// past ten minutes), and a hundred thousand cycles that open in one of three times hold three.
TEST(JournalStatsTest, TheCounterHoldsEachDifferentTimeOnce) {
  // Each opening is a CycleOpened at `at` and a DCD rise `us` later. The next opening starts one
  // second after that rise, so openings never overlap.
  auto feedOpenings = [](JournalStatsCounter& counter, const std::vector<std::int64_t>& travelUs) {
    std::int64_t at = 0;
    for (std::int64_t us : travelUs) {
      JournalRecord opened = Rec(0, RecordKind::CycleOpened, {}, 1);
      opened.monoUs = at;
      JournalRecord dcd = Rec(0, RecordKind::Input, ModemLine::Dcd, 1);
      dcd.monoUs = at + us;
      counter.Feed(opened);
      counter.Feed(dcd);
      at += us + 1'000'000;
    }
  };
  struct Case {
    std::vector<std::int64_t> travelUs;
    double min, median, max;
  };
  // The third case sorts to 2900,2900,3000,3100, giving median (2900+3000)/2 = 2950. In the fourth
  // the true median of 1000.4 comes out as 1000. The single 2000.3 stays 2000.3, because 2000
  // would fall below the minimum. In the last case 650400.7 ms, past ten minutes, comes out as
  // 650000.
  for (const Case& c : std::vector<Case>{
           {{3'000'000}, 3000, 3000, 3000},
           {{3'500'000, 3'000'000}, 3000, 3250, 3500},
           {{3'100'000, 2'900'000, 3'000'000, 2'900'000}, 2900, 2950, 3100},
           {{1'000'400, 999'600, 5'000'250}, 999.6, 1000, 5000.25},
           {{2'000'300}, 2000.3, 2000.3, 2000.3},  // the median never past the extremes
           {{700'000'000, 1'000'000, 650'400'700}, 1000, 650000, 700000},
       }) {
    JournalStatsCounter counter;
    feedOpenings(counter, c.travelUs);
    const Spread s = counter.Stats().pressToDcd;
    EXPECT_EQ(s.count, static_cast<int>(c.travelUs.size()));
    EXPECT_DOUBLE_EQ(s.minMs, c.min);
    EXPECT_DOUBLE_EQ(s.medianMs, c.median);
    EXPECT_DOUBLE_EQ(s.maxMs, c.max);
  }

  JournalStatsCounter counter;
  std::vector<std::int64_t> many;
  // This gives 33334 times of 2900 ms and 33333 each of 3000 and 3200. Sorted position 50000 falls
  // in the 3000 group, so the median is 3000, and only three distinct times are kept.
  for (int i = 0; i < 100'000; ++i) many.push_back(i % 3 == 0 ? 2'900'000 : i % 3 == 1 ? 3'000'000 : 3'200'000);
  feedOpenings(counter, many);
  EXPECT_EQ(counter.Stats().pressToDcd.count, 100'000);
  EXPECT_DOUBLE_EQ(counter.Stats().pressToDcd.medianMs, 3000);
  EXPECT_EQ(counter.ValuesKept(), 3u);
}

}  // namespace
