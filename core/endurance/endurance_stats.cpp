/*
 * Folds each ended cycle's measures into bounded summaries: value-count maps for exact quantiles
 * and histograms, a capped failure list, and plot samples kept at a stride that doubles whenever
 * the list fills.
 */
#include "endurance/endurance_stats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::int64_t kFineUpToMs = 60'000;

std::int32_t Sample(const std::optional<std::int64_t>& ms) {
  if (!ms) return -1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(*ms, INT32_MAX));
}
}  // namespace

void TimingStats::Add(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  if (count_ == 0 || ms < min_) min_ = ms;
  if (count_ == 0 || ms > max_) max_ = ms;
  ++count_;
  // Up to a minute each millisecond is its own key; above it values are floored to whole seconds,
  // e.g. 61'234 counts under 61'000, so the map stays small.
  ++counts_[ms <= kFineUpToMs ? ms : ms / 1000 * 1000];
}

std::int64_t TimingStats::Quantile(double q) const {
  if (count_ == 0) return 0;
  // Nearest rank: with 10 values and q = 0.95 the rank is ceil(9.5) = 10, the largest; q = 0 still
  // takes rank 1.
  const auto rank = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(q * static_cast<double>(count_))));
  std::int64_t seen = 0;
  for (const auto& [value, n] : counts_) {
    seen += n;
    // Clamped because a coarsened key can lie below the true minimum, e.g. a minimum of 61'234
    // stored under 61'000.
    if (seen >= rank) return std::clamp(value, min_, max_);
  }
  return max_;
}

std::vector<std::int64_t> TimingStats::Histogram(int bins) const {
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max(bins, 1)), 0);
  if (count_ == 0) return out;
  const std::int64_t span = max_ - min_ + 1;
  for (const auto& [value, n] : counts_) {
    const std::int64_t v = std::clamp(value, min_, max_);
    // With min 100, max 199 and 10 bins the span is 100, so 150 lands in bin 5 and 199 in bin 9.
    const auto bin = static_cast<std::size_t>((v - min_) * static_cast<std::int64_t>(out.size()) / span);
    out[std::min(bin, out.size() - 1)] += n;
  }
  return out;
}

void EnduranceStats::Add(const CycleMeasure& c) {
  if (c.verdict == CycleVerdict::Stopped) return;
  if (c.openMs) open.Add(*c.openMs);
  if (c.closeMs) close.Add(*c.closeMs);
  if (c.beamWaitMs) beamWait.Add(*c.beamWaitMs);
  interruptions.Add(c.beamInterruptions);
  if (IsFailure(c.verdict)) {
    if (failures_.size() < kMaxFailuresListed)
      failures_.push_back(c);
    else
      ++failuresNotListed_;
  }
  if (c.number % stride_ != 0) return;
  samples_.push_back({c.number, Sample(c.openMs), Sample(c.closeMs), Sample(c.beamWaitMs), IsFailure(c.verdict)});
  // The new stride keeps only numbers divisible by it, roughly halving the list, e.g. 2048 samples
  // at stride 1 become about 1024 at stride 2.
  if (samples_.size() >= kMaxSamples) {  // keep every other one, and take half as many from now on
    stride_ *= 2;
    samples_.erase(std::remove_if(samples_.begin(), samples_.end(),
                                  [this](const CycleSample& s) { return s.number % stride_ != 0; }),
                   samples_.end());
  }
}

std::size_t EnduranceStats::HeldBytes() const {
  constexpr std::size_t kMapNode = 48;  // a std::map node holding two int64, on a 64-bit system
  const std::size_t values = open.DistinctValues() + close.DistinctValues() + beamWait.DistinctValues() +
                             interruptions.DistinctValues();
  return values * kMapNode + samples_.capacity() * sizeof(CycleSample) + failures_.capacity() * sizeof(CycleMeasure);
}
