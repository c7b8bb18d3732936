#pragma once
// A clock for the simulated barrier whose waits take no real time: a wait jumps the clock to its
// deadline, so a test runs the barrier's minutes in microseconds.
#include <atomic>
#include <cstdint>

#include "sim/simulation_clock.h"

class FakeSimulationClock : public SimulationClock {
 public:
  explicit FakeSimulationClock(std::int64_t startMs = 0) : now_(startMs) {}

  std::int64_t NowMs() override { return now_; }
  void WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t deadlineMs) override {
    if (deadlineMs > now_) now_ = deadlineMs;
  }

  void Set(std::int64_t ms) { now_ = ms; }
  void AdvanceBy(std::int64_t ms) { now_ += ms; }

 private:
  std::atomic<std::int64_t> now_;
};
