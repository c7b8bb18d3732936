#pragma once
// The clock the simulated barrier runs on, with its way of waiting. The real one follows
// std::chrono::steady_clock; tests give a fake one that jumps to each deadline, so a device can be
// driven through minutes of barrier traffic without sleeping.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SimulationClock {
 public:
  virtual ~SimulationClock() = default;
  virtual std::int64_t NowMs() = 0;
  // Waits on `wake` (whose mutex `lock` holds) until the clock reaches deadlineMs or `wake` is
  // notified. May return early; callers check again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::int64_t deadlineMs) = 0;
};

// Milliseconds of std::chrono::steady_clock; waits for real.
class SteadySimulationClock : public SimulationClock {
 public:
  std::int64_t NowMs() override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 std::int64_t deadlineMs) override;
};
