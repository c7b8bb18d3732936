#pragma once
// The counters of a journal: how many cycles ran and finished, how many cars passed, how long the
// beam was broken, and how long the barrier took from the opening press to its open limit switch
// (DCD).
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
JournalStats ComputeStats(const std::vector<JournalRecord>& records);
