#pragma once
// What the timeline shows of a journal besides the levels of its lines, kept as the records come:
// the counters, the cycle bands (those still in the history), and a revision that moves whenever
// something drawn or counted changes (a level, a cycle, a counter), so that a view repaints and
// counts again only then. Received-data records, the bulk of a flood, change none of it.
#include <cstdint>
#include <deque>

#include "journal/journal_record.h"
#include "journal/journal_stats.h"
#include "journal/journal_traces.h"

class JournalSummary {
 public:
  void Feed(const JournalRecord& record);
  // The history now starts at `monoUs`: bands that ended before it go.
  void ForgetBefore(std::int64_t monoUs) { cycles_.ForgetBefore(monoUs); }

  JournalStats Stats() const { return stats_.Stats(); }
  const std::deque<CycleBand>& Cycles() const { return cycles_.Bands(); }
  std::uint64_t Revision() const { return revision_; }

 private:
  JournalStatsCounter stats_;
  CycleBands cycles_;
  std::uint64_t revision_ = 0;
};
