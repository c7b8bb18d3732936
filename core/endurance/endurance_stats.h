#pragma once
// What an endurance run keeps of its cycles for the report, in memory that does not grow with the
// number of cycles: per timing the count, the extremes and how often each value came (exact
// quantiles; values are whole milliseconds, bounded by the run's time-outs, and coarsened to whole
// seconds above a minute); a sample of the timings per cycle for the plot, thinned by halves as it
// fills; and the first failures. The per-cycle table itself goes to the CSV file as cycles end.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "endurance/endurance_run.h"

class TimingStats {
 public:
  void Add(std::int64_t ms);
  std::int64_t Count() const { return count_; }
  std::int64_t Min() const { return min_; }
  std::int64_t Max() const { return max_; }
  // The nearest-rank quantile (q in 0..1) of the values added; 0 when none was.
  std::int64_t Quantile(double q) const;
  // `bins` equal bins from Min() to Max() (the last one closed): how many values fell in each.
  std::vector<std::int64_t> Histogram(int bins) const;
  std::size_t DistinctValues() const { return counts_.size(); }

 private:
  std::int64_t count_ = 0, min_ = 0, max_ = 0;
  std::map<std::int64_t, std::int64_t> counts_;
};

// One cycle's timings as plotted (-1: none).
struct CycleSample {
  std::int64_t number = 0;
  std::int32_t openMs = -1, closeMs = -1, beamWaitMs = -1;
  bool failed = false;
};

class EnduranceStats {
 public:
  static constexpr std::size_t kMaxSamples = 2048;
  static constexpr std::size_t kMaxFailuresListed = 500;

  void Add(const CycleMeasure& cycle);

  TimingStats open, close, beamWait, interruptions;
  const std::vector<CycleSample>& Samples() const { return samples_; }
  const std::vector<CycleMeasure>& Failures() const { return failures_; }
  std::int64_t FailuresNotListed() const { return failuresNotListed_; }
  // Every cycle's sample is kept whose number is a multiple of this.
  std::int64_t SampleStride() const { return stride_; }
  // The memory held, roughly, in bytes: for the check that it stays flat.
  std::size_t HeldBytes() const;

 private:
  std::vector<CycleSample> samples_;
  std::int64_t stride_ = 1;
  std::vector<CycleMeasure> failures_;
  std::int64_t failuresNotListed_ = 0;
};
