#pragma once
// The journal's two clocks as a test or a bench sets them (journal/journal_clock.h). The wall clock
// runs a fixed distance ahead of the monotonic one, 2025-12-06T05:46:40Z at monotonic zero, until a
// test sets it elsewhere (SetWallUs: a clock set forward, a day's end). The monotonic time is
// `monoUs`, moved by the test (Advance), by every read (`stepPerReadUs`, so that no two records
// share a time), or taken from elsewhere (Follow: another fake clock, or real time in a bench).
#include <cstdint>
#include <functional>
#include <utility>

#include "journal/journal_clock.h"

class FakeJournalClock : public JournalClock {
 public:
  static constexpr std::int64_t kWallAtMonotonicZeroUs = 1'765'000'000'000'000;  // 2025-12-06T05:46:40Z

  explicit FakeJournalClock(std::int64_t startUs = 5'000'000, std::int64_t stepPerReadUs = 0)
      : monoUs(startUs), stepPerReadUs(stepPerReadUs) {}

  std::int64_t MonotonicUs() override {
    if (follow_) return follow_();
    return monoUs += stepPerReadUs;
  }
  std::int64_t WallUs() override { return wallMinusMonoUs_ + (follow_ ? follow_() : monoUs); }

  void Advance(std::int64_t us) { monoUs += us; }
  // The wall clock reads `us` now, and keeps its distance from the monotonic clock from here on.
  void SetWallUs(std::int64_t us) { wallMinusMonoUs_ = us - (follow_ ? follow_() : monoUs); }
  // From now on the monotonic time is `monotonicUs()`.
  void Follow(std::function<std::int64_t()> monotonicUs) { follow_ = std::move(monotonicUs); }
  // A clock whose monotonic time is `ticks.now` milliseconds: a fake tick clock's, which the
  // test moves (or the code under test through it).
  template <typename Ticks>
  static FakeJournalClock FollowingMs(const Ticks& ticks) {
    FakeJournalClock clock;
    clock.Follow([&ticks] { return static_cast<std::int64_t>(ticks.now) * 1000; });
    return clock;
  }

  std::int64_t monoUs;
  std::int64_t stepPerReadUs;

 private:
  std::int64_t wallMinusMonoUs_ = kWallAtMonotonicZeroUs;
  std::function<std::int64_t()> follow_;
};
