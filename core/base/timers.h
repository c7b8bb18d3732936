#pragma once
// The two timers of the emulator.
#include <cstdint>
#include <functional>

// A repeating timer on the UI thread (the 100 ms automation timer).
class UiTimer {
 public:
  virtual ~UiTimer() = default;
  virtual void Start(int intervalMs, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
};

// The periodic timer service of the transmission: ticks run on a thread of the service.
using PeriodicTimerId = std::uint32_t;  // 0 = none

class PeriodicTimerService {
 public:
  virtual ~PeriodicTimerService() = default;
  // Starts a periodic timer whose first tick comes one period after the start. Returns 0 and
  // starts nothing when the period is refused (0, negative, or above kMaxPeriodMs).
  virtual PeriodicTimerId StartPeriodic(std::int32_t periodMs, std::function<void()> onTick) = 0;
  // Stops the timer and waits for a tick that is running to finish. An unknown or already
  // stopped id is ignored. Must not be called from inside one of its own ticks.
  virtual void Stop(PeriodicTimerId id) = 0;

  static constexpr std::int32_t kMaxPeriodMs = 1000000;
};
