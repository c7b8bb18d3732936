#pragma once
// The counters of a journal: how many cycles ran and finished, how many cars passed, how long the
// beam was broken, and how long the barrier took from the opening press to its open limit switch
// (DCD). Kept as the records come (JournalStatsCounter), so that showing them costs nothing however
// long the journal is.
#include <cstdint>
#include <vector>

#include "journal/journal_record.h"

struct Spread {
  int count = 0;
  double minMs = 0, medianMs = 0, maxMs = 0;  // the median of an even count: the mean of the middle two
};

struct JournalStats {
  int cyclesRun = 0;
  int cyclesFinished = 0;
  int carsPassed = 0;
  Spread beamBroken;  // from a car breaking the beam to the beam clear, within a cycle
  Spread pressToDcd;  // from the opening press to DCD on, within the cycle
  bool operator==(const JournalStats& o) const;
};

Spread SpreadOf(std::vector<double> values);

class JournalStatsCounter {
 public:
  // Takes in the next record; true when the counters changed.
  bool Feed(const JournalRecord& record);
  JournalStats Stats() const;

 private:
  JournalStats counts_;
  std::vector<double> broken_, travel_;  // kept sorted
  std::int64_t openedAt_ = -1, brokenAt_ = -1;  // -1: none pending
};

JournalStats ComputeStats(const std::vector<JournalRecord>& records);
