#pragma once
// The millisecond tick count: a monotonic counter taken as an unsigned 32-bit value that wraps.
// Elapsed times are 32-bit differences compared as signed numbers, so a wrap between two
// readings does not disturb them.
#include <cstdint>

class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t TickCount() = 0;
};

// Milliseconds of std::chrono::steady_clock, truncated to 32 bits.
class SteadyTickClock : public TickClock {
 public:
  std::uint32_t TickCount() override;
};

inline std::int32_t TicksSince(std::uint32_t now, std::uint32_t then) {
  return static_cast<std::int32_t>(now - then);
}
