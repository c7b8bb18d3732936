/*
 * Derives line levels and cycle bands from records. RecordSetsLevel and RecordMakesInputsUnknown
 * classify one record. CycleBands::Feed keeps bands in order, the last one open while running_,
 * and closes it on CycleClosed, CycleAbandoned, a new CycleOpened or SessionStart. BuildTraces
 * replays a vector into per-line change lists and bands, and LevelAt searches one line's list.
 */
#include "journal/journal_traces.h"

#include <algorithm>

bool RecordSetsLevel(const JournalRecord& r, ModemLine& line, bool& on) {
  // This is checked before the kind, so no_port records never change a level.
  if (MadeWithoutPort(r)) return false;  // no line was driven
  switch (r.kind) {
    case RecordKind::Input:
    case RecordKind::Output:
      if (!r.line) return false;
      line = *r.line;
      // An absent value counts as off.
      on = r.value.value_or(0) != 0;
      return true;
    case RecordKind::Press:
    case RecordKind::Release:
      // Press and Release always drive DTR, whatever r.line holds.
      line = ModemLine::Dtr;
      on = r.kind == RecordKind::Press;
      return true;
    default:
      return false;
  }
}

bool RecordMakesInputsUnknown(const JournalRecord& r) {
  // Only a closed or lost port makes inputs unknown.
  return r.kind == RecordKind::PortLost || r.kind == RecordKind::PortClosed;
}

bool JournalTraces::LevelAt(ModemLine line, std::int64_t monoUs) const {
  const auto& changes = lines[static_cast<std::size_t>(line)];
  // This finds the last change at or before monoUs. With none, the line is off.
  auto after = std::upper_bound(changes.begin(), changes.end(), monoUs,
                                [](std::int64_t t, const LevelChange& c) { return t < c.monoUs; });
  return after != changes.begin() && std::prev(after)->on;
}

void CycleBands::Close(std::int64_t at, CycleOutcome outcome) {
  if (!running_) return;
  CycleBand& band = bands_.back();
  band.endUs = at;
  band.outcome = outcome;
  // A break still open ends with its band.
  if (!band.beamBroken.empty() && band.beamBroken.back().toUs < 0) band.beamBroken.back().toUs = at;
  running_ = false;
}

bool CycleBands::Feed(const JournalRecord& r) {
  bool changed = true;
  switch (r.kind) {
    case RecordKind::SessionStart:
      // A change is reported only when a running band gets closed.
      changed = running_;
      Close(r.monoUs, CycleOutcome::Abandoned);
      break;
    case RecordKind::CycleOpened:
      // A new opening abandons a band still running, at this time. A missing cycle number becomes
      // 0.
      Close(r.monoUs, CycleOutcome::Abandoned);
      bands_.push_back(CycleBand{r.value.value_or(0), r.monoUs, r.monoUs, CycleOutcome::Running, {}});
      running_ = true;
      break;
    case RecordKind::CarInBeam:
      changed = running_;
      // A break outside a cycle is ignored, and toUs of -1 marks it as open.
      if (running_) bands_.back().beamBroken.push_back({r.monoUs, -1});
      break;
    case RecordKind::BeamClear:
      // A clear with no open break, such as a duplicate, changes nothing.
      changed = running_ && !bands_.back().beamBroken.empty() && bands_.back().beamBroken.back().toUs < 0;
      if (changed) bands_.back().beamBroken.back().toUs = r.monoUs;
      break;
    case RecordKind::CycleClosed:
      changed = running_;
      Close(r.monoUs, CycleOutcome::Finished);
      break;
    case RecordKind::CycleAbandoned:
      changed = running_;
      Close(r.monoUs, CycleOutcome::Abandoned);
      break;
    default:
      changed = false;
      break;
  }
  // A running band's end follows every record, even one that reports no change.
  if (running_) bands_.back().endUs = r.monoUs;
  return changed;
}

void CycleBands::ForgetBefore(std::int64_t monoUs) {
  std::size_t gone = 0;
  const std::size_t ended = bands_.size() - (running_ ? 1 : 0);
  while (gone < ended && bands_[gone].endUs < monoUs) ++gone;
  bands_.erase(bands_.begin(), bands_.begin() + static_cast<std::ptrdiff_t>(gone));
}

JournalTraces BuildTraces(const std::vector<JournalRecord>& records) {
  JournalTraces t;
  if (records.empty()) return t;
  t.firstUs = records.front().monoUs;
  t.lastUs = records.back().monoUs;
  std::array<bool, kModemLineCount> level{};
  CycleBands cycles;
  auto setLevel = [&](ModemLine line, bool on, std::int64_t at) {
    const auto i = static_cast<std::size_t>(line);
    // Only real changes are appended, so each line's list alternates between on and off.
    if (level[i] == on) return;
    level[i] = on;
    t.lines[i].push_back({at, on});
  };
  for (const auto& r : records) {
    ModemLine line;
    bool on;
    if (RecordSetsLevel(r, line, on)) setLevel(line, on, r.monoUs);
    if (r.kind == RecordKind::SessionStart)
      for (int i = 0; i < kModemLineCount; ++i) setLevel(static_cast<ModemLine>(i), false, r.monoUs);
    cycles.Feed(r);
  }
  t.cycles.assign(cycles.Bands().begin(), cycles.Bands().end());
  // A band still running is drawn to the last record, and so is its open break.
  if (!t.cycles.empty() && t.cycles.back().outcome == CycleOutcome::Running) {
    CycleBand& open = t.cycles.back();
    open.endUs = t.lastUs;
    if (!open.beamBroken.empty() && open.beamBroken.back().toUs < 0) open.beamBroken.back().toUs = t.lastUs;
  }
  return t;
}
