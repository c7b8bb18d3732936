/*
 * Turns the cycle records into counts and two time spreads. JournalStatsCounter::Feed tracks a
 * pending open time and a pending beam-break time, adding finished durations to two TimeCounts
 * tables. Stats copies the counts and computes each table's spread. ComputeStats replays a vector
 * through a fresh counter, and SpreadOf sorts an explicit list instead.
 */
#include "journal/journal_stats.h"

#include <algorithm>
#include <cmath>

namespace {
bool SameSpread(const Spread& a, const Spread& b) {
  return a.count == b.count && a.minMs == b.minMs && a.medianMs == b.medianMs && a.maxMs == b.maxMs;
}
// Converts microseconds to milliseconds: 1,234,567 becomes 1234.567.
double Ms(std::int64_t us) { return static_cast<double>(us) / 1000.0; }

// Expects values sorted ascending; an empty list gives a zero Spread.
Spread SpreadOfSorted(const std::vector<double>& values) {
  Spread s;
  if (values.empty()) return s;
  const std::size_t n = values.size();
  s.count = static_cast<int>(n);
  s.minMs = values.front();
  s.maxMs = values.back();
  // Example: {1, 2, 4, 9} gives (2 + 4) / 2 = 3, and {1, 2, 4} gives 2.
  s.medianMs = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

// Ten minutes: up to here keys round to the millisecond, and beyond it to the second.
constexpr double kFineUpToMs = 600'000;
}  // namespace

void TimeCounts::Add(double ms) {
  if (count_ == 0 || ms < min_) min_ = ms;
  if (count_ == 0 || ms > max_) max_ = ms;
  ++count_;
  // Example: 1234.6 goes to key 1235, and 700,400 goes to key 700,000.
  const double key = ms <= kFineUpToMs ? std::round(ms) : std::round(ms / 1000) * 1000;
  ++counts_[static_cast<std::int64_t>(key)];
}

Spread TimeCounts::Of() const {
  Spread s;
  if (count_ == 0) return s;
  s.count = static_cast<int>(count_);
  s.minMs = min_;
  s.maxMs = max_;
  // The values at ranks n/2 and n/2 + 1 (from 1) for an even count, the one at (n + 1)/2 for odd.
  const std::int64_t lowRank = (count_ + 1) / 2, highRank = count_ / 2 + 1;
  double low = 0, high = 0;
  std::int64_t seen = 0;
  // The map iterates keys in ascending order, so running totals give ranks. With {100: 1, 200: 2,
  // 300: 1}, ranks 2 and 3 both land on 200.
  for (const auto& [value, n] : counts_) {
    const std::int64_t before = seen;
    seen += n;
    if (before < lowRank && seen >= lowRank) low = static_cast<double>(value);
    if (before < highRank && seen >= highRank) {
      high = static_cast<double>(value);
      break;
    }
  }
  // The table's rounding never takes the median past the values' own extremes.
  s.medianMs = std::clamp((low + high) / 2, min_, max_);
  return s;
}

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
      // Clearing brokenAt_ keeps a break from an earlier cycle out of this one.
      brokenAt_ = -1;
      return true;
    case RecordKind::CycleClosed:
      ++counts_.cyclesFinished;
      openedAt_ = brokenAt_ = -1;
      return true;
    case RecordKind::CycleAbandoned:
    // A session start also clears pending times, so no duration spans sessions.
    case RecordKind::SessionStart:
      openedAt_ = brokenAt_ = -1;
      return false;
    case RecordKind::CarInBeam:
      // A second CarInBeam before a clear restarts the timing.
      brokenAt_ = r.monoUs;
      return false;
    case RecordKind::BeamClear:
      // Every BeamClear counts a car, but a duration is added only when a break time is pending.
      ++counts_.carsPassed;
      if (brokenAt_ >= 0) broken_.Add(Ms(r.monoUs - brokenAt_));
      brokenAt_ = -1;
      return true;
    case RecordKind::Input:
      // Only the first DCD on after the opening is timed. A missing value counts as off.
      if (r.line == ModemLine::Dcd && r.value.value_or(0) != 0 && openedAt_ >= 0) {
        travel_.Add(Ms(r.monoUs - openedAt_));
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
  stats.beamBroken = broken_.Of();
  stats.pressToDcd = travel_.Of();
  return stats;
}

JournalStats ComputeStats(const std::vector<JournalRecord>& records) {
  JournalStatsCounter counter;
  for (const auto& r : records) counter.Feed(r);
  return counter.Stats();
}
