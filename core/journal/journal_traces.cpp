#include "journal/journal_traces.h"

#include <algorithm>

bool RecordSetsLevel(const JournalRecord& r, ModemLine& line, bool& on) {
  switch (r.kind) {
    case RecordKind::Input:
    case RecordKind::Output:
      if (!r.line) return false;
      line = *r.line;
      on = r.value.value_or(0) != 0;
      return true;
    case RecordKind::Press:
    case RecordKind::Release:
      line = ModemLine::Dtr;
      on = r.kind == RecordKind::Press;
      return true;
    default:
      return false;
  }
}

bool JournalTraces::LevelAt(ModemLine line, std::int64_t monoUs) const {
  const auto& changes = lines[static_cast<std::size_t>(line)];
  auto after = std::upper_bound(changes.begin(), changes.end(), monoUs,
                                [](std::int64_t t, const LevelChange& c) { return t < c.monoUs; });
  return after != changes.begin() && std::prev(after)->on;
}

JournalTraces BuildTraces(const std::vector<JournalRecord>& records) {
  JournalTraces t;
  if (records.empty()) return t;
  t.firstUs = records.front().monoUs;
  t.lastUs = records.back().monoUs;
  std::array<bool, kModemLineCount> level{};
  CycleBand* open = nullptr;
  auto setLevel = [&](ModemLine line, bool on, std::int64_t at) {
    const auto i = static_cast<std::size_t>(line);
    if (level[i] == on) return;
    level[i] = on;
    t.lines[i].push_back({at, on});
  };
  auto closeCycle = [&](std::int64_t at, CycleOutcome outcome) {
    if (!open) return;
    open->endUs = at;
    open->outcome = outcome;
    if (!open->beamBroken.empty() && open->beamBroken.back().toUs < 0) open->beamBroken.back().toUs = at;
    open = nullptr;
  };
  for (const auto& r : records) {
    ModemLine line;
    bool on;
    if (RecordSetsLevel(r, line, on)) setLevel(line, on, r.monoUs);
    switch (r.kind) {
      case RecordKind::SessionStart:
        closeCycle(r.monoUs, CycleOutcome::Abandoned);
        for (int i = 0; i < kModemLineCount; ++i) setLevel(static_cast<ModemLine>(i), false, r.monoUs);
        break;
      case RecordKind::CycleOpened:
        closeCycle(r.monoUs, CycleOutcome::Abandoned);
        t.cycles.push_back(CycleBand{r.value.value_or(0), r.monoUs, r.monoUs, CycleOutcome::Running, {}});
        open = &t.cycles.back();
        break;
      case RecordKind::CarInBeam:
        if (open) open->beamBroken.push_back({r.monoUs, -1});
        break;
      case RecordKind::BeamClear:
        if (open && !open->beamBroken.empty() && open->beamBroken.back().toUs < 0) open->beamBroken.back().toUs = r.monoUs;
        break;
      case RecordKind::CycleClosed:
        closeCycle(r.monoUs, CycleOutcome::Finished);
        break;
      case RecordKind::CycleAbandoned:
        closeCycle(r.monoUs, CycleOutcome::Abandoned);
        break;
      default:
        break;
    }
  }
  if (open) {
    open->endUs = t.lastUs;
    if (!open->beamBroken.empty() && open->beamBroken.back().toUs < 0) open->beamBroken.back().toUs = t.lastUs;
  }
  return t;
}
