#include "timer/thread_periodic_timer_service.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

struct ThreadPeriodicTimerService::Timer {
  std::chrono::milliseconds period;
  TimerClock::TimePoint start;  // taken by StartPeriodic, so a late thread start does not shift ticks
  std::function<void()> onTick;
  std::mutex mutex;  // guards stopping
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

ThreadPeriodicTimerService::ThreadPeriodicTimerService()
    : ThreadPeriodicTimerService(SystemTimerClock()) {}

ThreadPeriodicTimerService::ThreadPeriodicTimerService(std::shared_ptr<TimerClock> clock)
    : clock_(std::move(clock)) {}

ThreadPeriodicTimerService::~ThreadPeriodicTimerService() {
  std::map<PeriodicTimerId, std::shared_ptr<Timer>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    all.swap(timers_);
  }
  for (auto& entry : all) StopAndJoin(*entry.second);
}

PeriodicTimerId ThreadPeriodicTimerService::StartPeriodic(std::int32_t periodMs, std::function<void()> onTick) {
  if (periodMs <= 0 || periodMs > kMaxPeriodMs) return 0;
  auto timer = std::make_shared<Timer>();
  timer->period = std::chrono::milliseconds(periodMs);
  timer->onTick = std::move(onTick);
  timer->start = clock_->Now();

  std::lock_guard<std::mutex> lock(mutex_);
  PeriodicTimerId id = nextId_++;
  if (id == 0) id = nextId_++;  // 0 means "none"; skip it when the counter wraps
  timer->thread = std::thread(&ThreadPeriodicTimerService::Run, clock_, timer);
  timers_.emplace(id, std::move(timer));
  return id;
}

void ThreadPeriodicTimerService::Stop(PeriodicTimerId id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    timer = std::move(it->second);
    timers_.erase(it);
  }
  StopAndJoin(*timer);
}

// Wakes the timer's thread at once and waits for a tick that is running to finish.
void ThreadPeriodicTimerService::StopAndJoin(Timer& timer) {
  {
    std::lock_guard<std::mutex> lock(timer.mutex);
    timer.stopping = true;
  }
  timer.wake.notify_all();
  if (!timer.thread.joinable()) return;
  if (timer.thread.get_id() == std::this_thread::get_id()) {
    timer.thread.detach();  // stopped from its own tick: the thread ends when the tick returns
  } else {
    timer.thread.join();
  }
}

void ThreadPeriodicTimerService::Run(std::shared_ptr<TimerClock> clockRef, std::shared_ptr<Timer> timerRef) {
  TimerClock& clock = *clockRef;
  Timer& timer = *timerRef;
  std::unique_lock<std::mutex> lock(timer.mutex);
  const TimerClock::TimePoint start = timer.start;
  std::int64_t k = 1;
  for (;;) {
    const TimerClock::TimePoint deadline = start + k * timer.period;
    while (!timer.stopping && clock.Now() < deadline) clock.WaitUntil(lock, timer.wake, deadline);
    if (timer.stopping) return;

    lock.unlock();
    try {
      timer.onTick();
    } catch (...) {
      // A failed tick must not end the process from this thread; the next tick tries again.
    }
    lock.lock();

    // Next deadline: the one after this tick's, or, after an overrun, the first still ahead.
    const std::int64_t elapsedPeriods = (clock.Now() - start) / timer.period;
    k = std::max(k + 1, elapsedPeriods + 1);
  }
}
