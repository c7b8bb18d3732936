#include "journal/journal_stats.h"

#include <algorithm>

namespace {
bool SameSpread(const Spread& a, const Spread& b) {
  return a.count == b.count && a.minMs == b.minMs && a.medianMs == b.medianMs && a.maxMs == b.maxMs;
}
double Ms(std::int64_t us) { return static_cast<double>(us) / 1000.0; }

Spread SpreadOfSorted(const std::vector<double>& values) {
  Spread s;
  if (values.empty()) return s;
  const std::size_t n = values.size();
  s.count = static_cast<int>(n);
  s.minMs = values.front();
  s.maxMs = values.back();
  s.medianMs = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

void InsertSorted(std::vector<double>& values, double value) {
  values.insert(std::upper_bound(values.begin(), values.end(), value), value);
}
}  // namespace

bool JournalStats::operator==(const JournalStats& o) const {
  return cyclesRun == o.cyclesRun && cyclesFinished == o.cyclesFinished && carsPassed == o.carsPassed &&
         SameSpread(beamBroken, o.beamBroken) && SameSpread(pressToDcd, o.pressToDcd);
}

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return SpreadOfSorted(values);
}

bool JournalStatsCounter::Feed(const JournalRecord& r) {
  switch (r.kind) {
    case RecordKind::CycleOpened:
      ++counts_.cyclesRun;
      openedAt_ = r.monoUs;
      brokenAt_ = -1;
      return true;
    case RecordKind::CycleClosed:
      ++counts_.cyclesFinished;
      openedAt_ = brokenAt_ = -1;
      return true;
    case RecordKind::CycleAbandoned:
    case RecordKind::SessionStart:
      openedAt_ = brokenAt_ = -1;
      return false;
    case RecordKind::CarInBeam:
      brokenAt_ = r.monoUs;
      return false;
    case RecordKind::BeamClear:
      ++counts_.carsPassed;
      if (brokenAt_ >= 0) InsertSorted(broken_, Ms(r.monoUs - brokenAt_));
      brokenAt_ = -1;
      return true;
    case RecordKind::Input:
      if (r.line == ModemLine::Dcd && r.value.value_or(0) != 0 && openedAt_ >= 0) {
        InsertSorted(travel_, Ms(r.monoUs - openedAt_));
        openedAt_ = -1;  // the first time only: the open limit switch
        return true;
      }
      return false;
    default:
      return false;
  }
}

JournalStats JournalStatsCounter::Stats() const {
  JournalStats stats = counts_;
  stats.beamBroken = SpreadOfSorted(broken_);
  stats.pressToDcd = SpreadOfSorted(travel_);
  return stats;
}

JournalStats ComputeStats(const std::vector<JournalRecord>& records) {
  JournalStatsCounter counter;
  for (const auto& r : records) counter.Feed(r);
  return counter.Stats();
}
