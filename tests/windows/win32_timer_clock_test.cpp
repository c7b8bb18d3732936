// The periodic timer on the Windows clock (condition variable, then a high-resolution waitable
// timer for the last stretch), for real: no tick comes before its deadline, the schedule does not
// drift, and a stop is not held up by a long period.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "timer/thread_periodic_timer_service.h"
#include "timer/timer_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(Win32TimerClock, TicksComeNeverEarlyAndWithoutDrift) {
  constexpr int kTicks = 40;
  constexpr auto kPeriod = 15ms;  // shorter than the 20 ms the condition variable waits short of
  std::mutex mutex;
  std::condition_variable done;
  std::vector<Clock::time_point> ticks;
  ThreadPeriodicTimerService service(SystemTimerClock());
  const Clock::time_point start = Clock::now();
  const PeriodicTimerId id = service.StartPeriodic(static_cast<std::int32_t>(kPeriod.count()), [&] {
    std::lock_guard<std::mutex> lock(mutex);
    ticks.push_back(Clock::now());
    done.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 60s, [&] { return ticks.size() >= kTicks; }));
  }
  service.Stop(id);
  std::vector<Clock::duration> lateness;
  for (std::size_t k = 0; k < kTicks; ++k) {
    const Clock::time_point due = start + static_cast<int>(k + 1) * kPeriod;
    // The service takes its start a moment after ours: a tick is never before our deadline less
    // that moment, and never before the one that preceded it.
    EXPECT_GE(ticks[k], due - 5ms) << "tick " << k + 1 << " early";
    lateness.push_back(ticks[k] - due);
  }
  // Late ticks do not push the later ones: the median tick is close to its own deadline however
  // many came before it (a loaded machine delays some, not most).
  std::nth_element(lateness.begin(), lateness.begin() + kTicks / 2, lateness.end());
  EXPECT_LT(lateness[kTicks / 2], 8ms);
}

TEST(Win32TimerClock, AStopEndsAWaitAtOnce) {
  ThreadPeriodicTimerService service(SystemTimerClock());
  const PeriodicTimerId id = service.StartPeriodic(100000, [] {});
  const Clock::time_point before = Clock::now();
  service.Stop(id);
  EXPECT_LT(Clock::now() - before, 5s);
}

// The clock's wait on its own: returns by the deadline's time (or early, which callers allow), and
// once the deadline has passed does not keep the caller.
TEST(Win32TimerClock, AWaitEndsAtItsDeadline) {
  auto clock = SystemTimerClock();
  std::mutex mutex;
  std::condition_variable wake;
  std::unique_lock<std::mutex> lock(mutex);
  const Clock::time_point deadline = Clock::now() + 30ms;
  while (clock->Now() < deadline) clock->WaitUntil(lock, wake, deadline);
  EXPECT_LT(Clock::now() - deadline, 1s);
  EXPECT_TRUE(lock.owns_lock());
}

}  // namespace
