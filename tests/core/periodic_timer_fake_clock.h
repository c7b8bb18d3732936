#pragma once
// A timer clock whose time the test moves by hand. A timer thread that waits registers its
// deadline, so a test can see what the thread waits for (WaitForSleeperAt) instead of guessing
// with sleeps; moving the time wakes every waiting thread.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "timer/timer_clock.h"

class FakeTimerClock : public TimerClock {
 public:
  // A bound on real waiting so that a broken timer fails the test instead of hanging it.
  static constexpr std::chrono::seconds kPatience{20};

  TimePoint Now() override {
    std::lock_guard<std::mutex> g(mutex_);
    return now_;
  }

  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline) override {
    Sleeper me{lock.mutex(), &wake, deadline};
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (now_ >= deadline) return;
      sleepers_.push_back(&me);
      changed_.notify_all();
    }
    wake.wait(lock);  // woken by AdvanceTo or by the timer's own stop
    std::lock_guard<std::mutex> g(mutex_);
    sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &me));
    changed_.notify_all();
  }

  // Sets the time and wakes the waiting threads. Holding each waiter's own mutex while notifying
  // means a thread between registering and waiting cannot miss the wake-up.
  void AdvanceTo(TimePoint t) {
    std::vector<Sleeper> toWake;
    {
      std::lock_guard<std::mutex> g(mutex_);
      now_ = t;
      for (Sleeper* s : sleepers_) toWake.push_back(*s);
    }
    for (const Sleeper& s : toWake) {
      std::lock_guard<std::mutex> g(*s.mutex);
      s.wake->notify_all();
    }
  }
  void AdvanceBy(std::chrono::milliseconds d) { AdvanceTo(Now() + d); }

  // True once some thread waits for exactly `deadline`.
  bool WaitForSleeperAt(TimePoint deadline) {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, kPatience, [&] {
      return std::any_of(sleepers_.begin(), sleepers_.end(), [&](Sleeper* s) { return s->deadline == deadline; });
    });
  }
  // True once no thread waits.
  bool WaitForNoSleepers() {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, kPatience, [&] { return sleepers_.empty(); });
  }
  std::size_t SleeperCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return sleepers_.size();
  }

 private:
  struct Sleeper {
    std::mutex* mutex;
    std::condition_variable* wake;
    TimePoint deadline;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_{std::chrono::hours(1000)};
  std::vector<Sleeper*> sleepers_;
};
