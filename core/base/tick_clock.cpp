/*
 * Taken modulo 2^32 milliseconds, the count wraps about every 49.7 days.
 */
#include "base/tick_clock.h"

#include <chrono>

std::uint32_t SteadyTickClock::TickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}
