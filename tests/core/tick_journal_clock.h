#pragma once
// Both journal clocks following the emulator's fake tick count, for whole runs on the fake clock.
#include <cstdint>

#include "fakes.h"
#include "journal/journal_clock.h"

class TickJournalClock : public JournalClock {
 public:
  static constexpr std::int64_t kWallBaseUs = 1'765'000'000'000'000;
  explicit TickJournalClock(FakeClock& ticks) : ticks_(ticks) {}
  std::int64_t MonotonicUs() override { return std::int64_t{ticks_.now} * 1000; }
  std::int64_t WallUs() override { return kWallBaseUs + MonotonicUs(); }

 private:
  FakeClock& ticks_;
};
