#pragma once
// The two clocks of every journal record. Tests give a fake one.
#include <cstdint>

class JournalClock {
 public:
  virtual ~JournalClock() = default;
  virtual std::int64_t MonotonicUs() = 0;  // for intervals: never jumps
  virtual std::int64_t WallUs() = 0;       // microseconds since 1970-01-01 UTC
};

// std::chrono::steady_clock and system_clock.
class SystemJournalClock : public JournalClock {
 public:
  std::int64_t MonotonicUs() override;
  std::int64_t WallUs() override;
};
