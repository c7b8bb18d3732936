#pragma once
// The clock the periodic timers run on, with its way of waiting. The real one is
// std::chrono::steady_clock (SystemTimerClock(): waiting on the condition variable on POSIX, a
// high-resolution waitable timer for the last stretch on Windows); tests give a fake one whose
// time they move by hand.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class TimerClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~TimerClock() = default;
  virtual TimePoint Now() = 0;
  // Waits on `wake` (whose mutex `lock` holds) until the clock reaches `deadline` or `wake` is
  // notified. May return early; callers check again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         TimePoint deadline) = 0;
};

class SteadyTimerClock : public TimerClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline) override {
    wake.wait_until(lock, deadline);
  }
};

// The platform's clock for the timers (timer/posix/, timer/win32/).
std::shared_ptr<TimerClock> SystemTimerClock();
