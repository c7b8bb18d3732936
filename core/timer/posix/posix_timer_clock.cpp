// The timers' clock on POSIX: the condition variable's own timed wait is precise to the kernel's
// timer slack (50 us by default), so nothing more is needed.
#include "timer/timer_clock.h"

std::shared_ptr<TimerClock> SystemTimerClock() { return std::make_shared<SteadyTimerClock>(); }
