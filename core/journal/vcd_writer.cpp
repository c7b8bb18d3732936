/*
 * Turns journal records into a Value Change Dump. BuildTraces supplies the line levels and cycle
 * bands, and every edge is bucketed by whole milliseconds from fromUs. Edges at or before fromUs
 * only set the starting levels. The header, identifiers and dumpvars block come first, then one
 * time stamp per millisecond in which some level really changed.
 */
#include "journal/vcd_writer.h"

#include <map>
#include <string>

#include "journal/journal_csv.h"
#include "journal/journal_traces.h"

namespace {
// The two cycle wires are numbered right after the modem lines, so one index space covers every
// wire.
constexpr int kCycleSignal = kModemLineCount;
constexpr int kBeamSignal = kModemLineCount + 1;
constexpr int kSignalCount = kModemLineCount + 2;

const char* SignalName(int i) {
  if (i == kCycleSignal) return "CYCLE";
  if (i == kBeamSignal) return "BEAM_BROKEN";
  return ModemLineName(static_cast<ModemLine>(i));
}
// Each wire gets a distinct printable one-character identifier: wire 0 is '!', and the following
// wires take the characters after it.
char Identifier(int i) { return static_cast<char>('!' + i); }
}  // namespace

void WriteVcd(std::ostream& out, const std::vector<JournalRecord>& records, std::int64_t fromUs, std::int64_t toUs) {
  const JournalTraces traces = BuildTraces(records);
  // Every change of every signal, by time; later changes at the same millisecond win.
  std::map<std::int64_t, std::map<int, bool>> changes;
  // The levels at fromUs: each edge at or before the start overwrites its wire's slot, so the last
  // one wins.
  std::array<bool, kSignalCount> initial{};
  auto add = [&](int signal, std::int64_t at, bool on) {
    // An edge exactly at fromUs counts as a starting level, and edges after toUs are dropped. With
    // fromUs 1000000, an edge at 1002500 lands in millisecond 2.
    if (at <= fromUs)
      initial[signal] = on;
    else if (at <= toUs)
      changes[(at - fromUs) / 1000][signal] = on;
  };
  for (int i = 0; i < kModemLineCount; ++i)
    for (const auto& c : traces.lines[i]) add(i, c.monoUs, c.on);
  for (const auto& cycle : traces.cycles) {
    add(kCycleSignal, cycle.startUs, true);
    // A running cycle's endUs is only the latest record's time, not a fall, so CYCLE stays high to
    // the end of the dump.
    if (cycle.outcome != CycleOutcome::Running) add(kCycleSignal, cycle.endUs, false);
    for (const auto& b : cycle.beamBroken) {
      add(kBeamSignal, b.fromUs, true);
      // In a running cycle, a car still in the beam has toUs equal to endUs, so only a car that
      // has left gets a falling edge.
      if (cycle.outcome != CycleOutcome::Running || b.toUs < cycle.endUs) add(kBeamSignal, b.toUs, false);
    }
  }

  // The wall time at fromUs is estimated from the first record at or after it, shifted by the
  // monotonic gap.
  std::string date = "unknown";
  for (const auto& r : records)
    if (r.monoUs >= fromUs) {
      date = FormatWallUtc(r.wallUs + (fromUs - r.monoUs));
      break;
    }
  out << "$date " << date << " $end\n";
  out << "$version barrier-emulator journal $end\n";
  out << "$timescale 1 ms $end\n";
  out << "$scope module barrier $end\n";
  for (int i = 0; i < kSignalCount; ++i) out << "$var wire 1 " << Identifier(i) << ' ' << SignalName(i) << " $end\n";
  out << "$upscope $end\n$enddefinitions $end\n";
  out << "#0\n$dumpvars\n";
  // level holds what the dump currently shows, so an edge to the level already shown writes
  // nothing.
  std::array<bool, kSignalCount> level = initial;
  for (int i = 0; i < kSignalCount; ++i) out << (level[i] ? '1' : '0') << Identifier(i) << '\n';
  out << "$end\n";
  for (const auto& [ms, signals] : changes) {
    std::string lines;
    for (const auto& [signal, on] : signals) {
      if (level[signal] == on) continue;
      level[signal] = on;
      lines += (on ? '1' : '0');
      lines += Identifier(signal);
      lines += '\n';
    }
    // A millisecond whose edges all repeat the current levels gets no time stamp.
    if (!lines.empty()) out << '#' << ms << '\n' << lines;
  }
  const std::int64_t endMs = toUs > fromUs ? (toUs - fromUs) / 1000 : 0;
  // A closing stamp makes viewers show the range up to toUs, unless the last change already falls
  // there.
  if (changes.empty() || changes.rbegin()->first < endMs) out << '#' << endMs << '\n';
}

void WriteVcd(std::ostream& out, const std::vector<JournalRecord>& records) {
  if (records.empty()) {
    // With no records the dump has every wire at 0 and a single stamp #0.
    WriteVcd(out, records, 0, 0);
    return;
  }
  WriteVcd(out, records, records.front().monoUs, records.back().monoUs);
}
