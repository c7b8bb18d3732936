#include "journal/journal_stats.h"

#include <algorithm>

namespace {
bool SameSpread(const Spread& a, const Spread& b) {
  return a.count == b.count && a.minMs == b.minMs && a.medianMs == b.medianMs && a.maxMs == b.maxMs;
}
double Ms(std::int64_t us) { return static_cast<double>(us) / 1000.0; }
}  // namespace

bool JournalStats::operator==(const JournalStats& o) const {
  return cyclesRun == o.cyclesRun && cyclesFinished == o.cyclesFinished && carsPassed == o.carsPassed &&
         SameSpread(beamBroken, o.beamBroken) && SameSpread(pressToDcd, o.pressToDcd);
}

Spread SpreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.count = static_cast<int>(n);
  s.minMs = values.front();
  s.maxMs = values.back();
  s.medianMs = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

JournalStats ComputeStats(const std::vector<JournalRecord>& records) {
  JournalStats stats;
  std::vector<double> broken, travel;
  std::int64_t openedAt = -1, brokenAt = -1;  // -1: none pending
  for (const auto& r : records) {
    switch (r.kind) {
      case RecordKind::CycleOpened:
        ++stats.cyclesRun;
        openedAt = r.monoUs;
        brokenAt = -1;
        break;
      case RecordKind::CycleClosed:
        ++stats.cyclesFinished;
        [[fallthrough]];
      case RecordKind::CycleAbandoned:
      case RecordKind::SessionStart:
        openedAt = brokenAt = -1;
        break;
      case RecordKind::CarInBeam:
        brokenAt = r.monoUs;
        break;
      case RecordKind::BeamClear:
        ++stats.carsPassed;
        if (brokenAt >= 0) broken.push_back(Ms(r.monoUs - brokenAt));
        brokenAt = -1;
        break;
      case RecordKind::Input:
        if (r.line == ModemLine::Dcd && r.value.value_or(0) != 0 && openedAt >= 0) {
          travel.push_back(Ms(r.monoUs - openedAt));
          openedAt = -1;  // the first time only: the open limit switch
        }
        break;
      default:
        break;
    }
  }
  stats.beamBroken = SpreadOf(std::move(broken));
  stats.pressToDcd = SpreadOf(std::move(travel));
  return stats;
}
