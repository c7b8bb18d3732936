#pragma once
// The periodic timer service behind the packet transmission: one thread per timer.
//
// Tick k of a timer is due at start + k * period on the clock, so the period does not drift
// however long each tick's work takes; the first tick comes one period after the start. When a
// tick overruns past later deadlines, those deadlines are skipped and the next tick waits for
// the first deadline still ahead, rather than firing a burst of ticks to catch up. An exception
// escaping a tick is dropped (the thread would otherwise end the process) and the timer goes on.
// Stop from inside the timer's own tick is not meant to happen; if it does, the timer ends after
// that tick without Stop waiting for it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/timers.h"
#include "timer/timer_clock.h"

class ThreadPeriodicTimerService : public PeriodicTimerService {
 public:
  ThreadPeriodicTimerService();  // on SystemTimerClock()
  explicit ThreadPeriodicTimerService(std::shared_ptr<TimerClock> clock);
  ~ThreadPeriodicTimerService() override;  // stops every timer
  ThreadPeriodicTimerService(const ThreadPeriodicTimerService&) = delete;
  ThreadPeriodicTimerService& operator=(const ThreadPeriodicTimerService&) = delete;

  PeriodicTimerId StartPeriodic(std::int32_t periodMs, std::function<void()> onTick) override;
  void Stop(PeriodicTimerId id) override;

 private:
  struct Timer;
  static void Run(std::shared_ptr<TimerClock> clock, std::shared_ptr<Timer> timer);
  static void StopAndJoin(Timer& timer);

  std::shared_ptr<TimerClock> clock_;
  std::mutex mutex_;  // guards timers_ and nextId_
  std::map<PeriodicTimerId, std::shared_ptr<Timer>> timers_;  // shared with each timer's thread
  PeriodicTimerId nextId_ = 1;
};
