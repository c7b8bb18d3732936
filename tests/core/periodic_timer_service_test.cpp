// The transmission's periodic timer service: deadlines, refused periods, stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <future>
#include <thread>

#include "periodic_timer_fake_clock.h"
#include "timer/thread_periodic_timer_service.h"

namespace {

using std::chrono::milliseconds;
using TimePoint = TimerClock::TimePoint;

// Counts ticks and lets the test wait for a count without sleeping.
class TickCounter {
 public:
  void Tick() {
    std::lock_guard<std::mutex> g(mutex_);
    ++count_;
    changed_.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> g(mutex_);
    return count_;
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, FakeTimerClock::kPatience, [&] { return count_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

struct Fixture {
  std::shared_ptr<FakeTimerClock> clock = std::make_shared<FakeTimerClock>();
  ThreadPeriodicTimerService service{clock};
  TimePoint t0 = clock->Now();
};

TEST(PeriodicTimerService, FirstTickOnePeriodAfterStartAndDeadlinesDoNotDrift) {
  Fixture f;
  TickCounter ticks;
  // Each tick's work takes 30 ms of clock time; the deadlines must not move by it.
  const PeriodicTimerId id = f.service.StartPeriodic(100, [&] {
    f.clock->AdvanceBy(milliseconds(30));
    ticks.Tick();
  });
  ASSERT_NE(id, 0u);

  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(100)));
  f.clock->AdvanceTo(f.t0 + milliseconds(99));
  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(100)));
  EXPECT_EQ(ticks.Count(), 0);

  for (int k = 1; k <= 5; ++k) {
    f.clock->AdvanceTo(f.t0 + k * milliseconds(100));
    ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + (k + 1) * milliseconds(100))) << "tick " << k;
    EXPECT_EQ(ticks.Count(), k);
  }
}

// After an overrun or a late wake-up the timer ticks once and goes on with the first deadline
// still ahead: the deadlines it missed are skipped, not fired in a burst.
TEST(PeriodicTimerService, MissedDeadlinesAreSkippedNotBurst) {
  struct Case {
    const char* name;
    int wakeAtMs;      // when the clock is moved past the first deadline
    int firstWorkMs;   // how long the first tick's work takes
    int nextDeadlineMs;
  };
  const Case cases[] = {
      {"on time, short work", 100, 10, 200},
      {"work overruns two periods", 100, 250, 400},
      {"work ends exactly on a deadline", 100, 200, 400},
      {"thread wakes late", 250, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    TickCounter ticks;
    std::atomic<bool> first{true};
    f.service.StartPeriodic(100, [&] {
      if (first.exchange(false)) f.clock->AdvanceBy(milliseconds(c.firstWorkMs));
      ticks.Tick();
    });
    ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(100)));
    f.clock->AdvanceTo(f.t0 + milliseconds(c.wakeAtMs));
    ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(c.nextDeadlineMs)));
    EXPECT_EQ(ticks.Count(), 1);

    f.clock->AdvanceTo(f.t0 + milliseconds(c.nextDeadlineMs));
    ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(c.nextDeadlineMs + 100)));
    EXPECT_EQ(ticks.Count(), 2);
  }
}

TEST(PeriodicTimerService, RefusedPeriodsStartNothing) {
  const std::int32_t refused[] = {0, -1, -1000, INT_MIN, PeriodicTimerService::kMaxPeriodMs + 1, INT_MAX};
  Fixture f;
  for (std::int32_t period : refused) {
    SCOPED_TRACE(period);
    EXPECT_EQ(f.service.StartPeriodic(period, [] { ADD_FAILURE() << "tick of a refused timer"; }), 0u);
  }
  // The accepted extremes do start; a refused timer would show up as an extra sleeper.
  const PeriodicTimerId a = f.service.StartPeriodic(1, [] {});
  const PeriodicTimerId b = f.service.StartPeriodic(PeriodicTimerService::kMaxPeriodMs, [] {});
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(1)));
  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(PeriodicTimerService::kMaxPeriodMs)));
  EXPECT_EQ(f.clock->SleeperCount(), 2u);
}

TEST(PeriodicTimerService, StopWakesTheThreadAtOnceAndIgnoresUnknownIds) {
  Fixture f;
  TickCounter ticks;
  const PeriodicTimerId id = f.service.StartPeriodic(PeriodicTimerService::kMaxPeriodMs, [&] { ticks.Tick(); });
  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(PeriodicTimerService::kMaxPeriodMs)));

  f.service.Stop(id);  // the clock does not move: only the wake-up can end the wait
  EXPECT_EQ(f.clock->SleeperCount(), 0u);
  f.service.Stop(id);
  f.service.Stop(id + 1000);
  f.service.Stop(0);
  f.clock->AdvanceBy(milliseconds(3 * PeriodicTimerService::kMaxPeriodMs));
  EXPECT_EQ(ticks.Count(), 0);
}

TEST(PeriodicTimerService, StopWaitsForTheRunningTickToFinish) {
  Fixture f;
  std::promise<void> tickEntered;
  std::promise<void> releaseTick;
  std::shared_future<void> released = releaseTick.get_future().share();
  std::atomic<bool> tickFinished{false};
  std::atomic<int> ticks{0};
  const PeriodicTimerId id = f.service.StartPeriodic(100, [&] {
    if (++ticks == 1) {
      tickEntered.set_value();
      released.wait();
    }
    tickFinished = true;
  });
  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(100)));
  f.clock->AdvanceTo(f.t0 + milliseconds(100));
  tickEntered.get_future().wait();

  std::atomic<bool> stopCalled{false};
  auto stopper = std::async(std::launch::async, [&] {
    stopCalled = true;
    f.service.Stop(id);
    return tickFinished.load();  // what the tick's state was when Stop returned
  });
  while (!stopCalled) std::this_thread::yield();
  EXPECT_EQ(stopper.wait_for(milliseconds(0)), std::future_status::timeout);
  releaseTick.set_value();
  EXPECT_TRUE(stopper.get()) << "Stop returned while the tick was still running";
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(f.clock->SleeperCount(), 0u);
}

TEST(PeriodicTimerService, DestructorStopsEveryTimer) {
  auto clock = std::make_shared<FakeTimerClock>();
  TickCounter ticks;
  {
    ThreadPeriodicTimerService service(clock);
    service.StartPeriodic(100, [&] { ticks.Tick(); });
    service.StartPeriodic(300, [&] { ticks.Tick(); });
    ASSERT_TRUE(clock->WaitForSleeperAt(clock->Now() + milliseconds(300)));
  }
  EXPECT_EQ(clock->SleeperCount(), 0u);
  EXPECT_EQ(ticks.Count(), 0);
}

TEST(PeriodicTimerService, AThrowingTickDoesNotEndTheTimer) {
  Fixture f;
  TickCounter ticks;
  f.service.StartPeriodic(100, [&] {
    ticks.Tick();
    throw std::runtime_error("write failed");
  });
  f.clock->AdvanceTo(f.t0 + milliseconds(100));
  ASSERT_TRUE(f.clock->WaitForSleeperAt(f.t0 + milliseconds(200)));
  f.clock->AdvanceTo(f.t0 + milliseconds(200));
  EXPECT_TRUE(ticks.WaitFor(2));
}

// Not meant to be done, but must neither deadlock nor end the process.
TEST(PeriodicTimerService, StopFromItsOwnTickEndsTheTimerAfterThatTick) {
  Fixture f;
  TickCounter ticks;
  PeriodicTimerId id = 0;
  std::promise<PeriodicTimerId> idKnown;
  std::shared_future<PeriodicTimerId> knownId = idKnown.get_future().share();
  id = f.service.StartPeriodic(100, [&] {
    f.service.Stop(knownId.get());
    ticks.Tick();
  });
  idKnown.set_value(id);
  f.clock->AdvanceTo(f.t0 + milliseconds(100));
  ASSERT_TRUE(ticks.WaitFor(1));
  f.service.Stop(id);  // already gone: ignored
  EXPECT_TRUE(f.clock->WaitForNoSleepers());
}

// On the real clock: ticks do come, and Stop ends them. Timing figures belong to the bench.
TEST(PeriodicTimerService, TicksOnTheSteadyClock) {
  ThreadPeriodicTimerService service;
  TickCounter ticks;
  const PeriodicTimerId id = service.StartPeriodic(1, [&] { ticks.Tick(); });
  EXPECT_TRUE(ticks.WaitFor(3));
  service.Stop(id);
  const int after = ticks.Count();
  service.Stop(id);
  EXPECT_EQ(ticks.Count(), after);
}

}  // namespace
