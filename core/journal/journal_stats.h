#pragma once
// The counters of a journal: how many cycles ran and finished, how many cars passed, how long the
// beam was broken, and how long the barrier took from the opening press to its open limit switch
// (DCD). Kept as the records come (JournalStatsCounter), so that showing them costs nothing however
// long the journal is, in memory that does not grow with it: each time is counted in a table of
// whole milliseconds (whole seconds past ten minutes), so a session of a hundred thousand cycles
// holds a few hundred values, not a hundred thousand.
#include <cstddef>
#include <cstdint>
#include <map>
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

// Times counted by value: the extremes exact, the median to the millisecond (to the second past
// ten minutes), from a table whose size is the number of different values, not of times.
class TimeCounts {
 public:
  void Add(double ms);
  Spread Of() const;
  std::size_t ValuesKept() const { return counts_.size(); }

 private:
  std::map<std::int64_t, std::int64_t> counts_;  // the value (ms, rounded) -> how many times
  std::int64_t count_ = 0;
  double min_ = 0, max_ = 0;
};

class JournalStatsCounter {
 public:
  // Takes in the next record; true when the counters changed.
  bool Feed(const JournalRecord& record);
  JournalStats Stats() const;
  // The different times held, for the check that they stay few.
  std::size_t ValuesKept() const { return broken_.ValuesKept() + travel_.ValuesKept(); }

 private:
  JournalStats counts_;
  TimeCounts broken_, travel_;
  std::int64_t openedAt_ = -1, brokenAt_ = -1;  // -1: none pending
};

JournalStats ComputeStats(const std::vector<JournalRecord>& records);
