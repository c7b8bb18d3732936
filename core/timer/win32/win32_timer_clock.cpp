// The timers' clock on Windows. A timed wait on a condition variable ends on the system's timer
// interrupt, every 15.6 ms by default, so a tick would come up to a whole interrupt late. So the
// wait is cut in two: the condition variable (which a stop notifies) until a margin before the
// deadline, then a high-resolution waitable timer (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows
// 10 1803 and later; a plain waitable timer before that) in short slices, so that a stop is still
// seen within a slice. The deadlines themselves stay those of steady_clock: no drift.
#include <windows.h>

#include <algorithm>

#include "base/win32/unique_handle.h"
#include "timer/timer_clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Beyond a timer interrupt and a little: the condition variable's wait ends before the deadline.
constexpr milliseconds kCoarseMargin{20};
// The longest wait that does not see a stop.
constexpr milliseconds kSlice{2};

// One timer per thread: the timer threads of a service share the clock.
HANDLE ThisThreadsTimer() {
  thread_local UniqueHandle timer = [] {
    UniqueHandle made(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!made.Valid()) made = UniqueHandle(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    return made;
  }();
  return timer.Get();
}

// Sleeps for `span` on `timer`; false when the timer could not be set.
bool SleepOn(HANDLE timer, microseconds span) {
  LARGE_INTEGER due{};
  due.QuadPart = -static_cast<LONGLONG>(span.count()) * 10;  // relative, in units of 100 ns
  if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) return false;
  return WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
}

class WaitableTimerClock : public TimerClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline) override {
    const auto left = deadline - Now();
    const HANDLE timer = ThisThreadsTimer();
    if (left > kCoarseMargin || timer == nullptr) {
      wake.wait_until(lock, timer == nullptr ? deadline : deadline - kCoarseMargin);
      return;
    }
    const auto slice = std::min<std::chrono::steady_clock::duration>(left, kSlice);
    lock.unlock();
    const bool slept = SleepOn(timer, std::chrono::ceil<microseconds>(slice));
    lock.lock();
    if (!slept) wake.wait_until(lock, deadline);
  }
};

}  // namespace

std::shared_ptr<TimerClock> SystemTimerClock() { return std::make_shared<WaitableTimerClock>(); }
