/*
 * Reads and waits on std::chrono::steady_clock in whole milliseconds since its epoch, so NowMs
 * values and deadlineMs share one scale.
 */
#include "sim/simulation_clock.h"

#include <chrono>

std::int64_t SteadySimulationClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadySimulationClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                      std::int64_t deadlineMs) {
  // Turns deadlineMs back into a steady_clock time point, the inverse of NowMs.
  const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
  wake.wait_until(lock, deadline);
}
