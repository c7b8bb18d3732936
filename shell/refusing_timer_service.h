#pragma once
// Stand-in for the periodic timer service until the threaded one is available: it refuses every
// period, so switching transmission on shows the TX indicator but sends nothing.
#include "timers.h"

class RefusingTimerService : public PeriodicTimerService {
 public:
  PeriodicTimerId StartPeriodic(std::int32_t, std::function<void()>) override { return 0; }
  void Stop(PeriodicTimerId) override {}
};
