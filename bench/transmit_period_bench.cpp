// How steady the packet transmission's period is: our timer service (absolute deadlines on the
// steady clock) against the naive loop a first attempt would write (sleep one period after each
// tick's work), both measured in this run on this machine. Each tick busy-works a little, as the
// transmission does when it rereads the settings and writes the packet.
//
// Printed per period: mean period error, drift of the last tick from its ideal time, jitter
// (standard deviation of the intervals, 99th percentile of their absolute deviation), and the
// ratios ours / baseline (below 1 means ours is better). "ours" runs on the platform's clock
// (SystemTimerClock: on Windows a high-resolution waitable timer for the last stretch of each wait),
// "ours (cv)" on the plain condition-variable wait; on Linux both are the same clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "timer/thread_periodic_timer_service.h"
#include "timer/timer_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::microseconds kWorkPerTick{1000};

void BusyWork() {
  const auto until = Clock::now() + kWorkPerTick;
  while (Clock::now() < until) {
  }
}

struct Run {
  Clock::time_point start;
  std::vector<Clock::time_point> ticks;
};

struct Figures {
  double meanErrorMs;
  double endDriftMs;
  double stddevMs;
  double p99AbsDevMs;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Figures Analyse(const Run& run, int periodMs) {
  std::vector<double> intervals;
  Clock::time_point previous = run.start;
  for (auto t : run.ticks) {
    intervals.push_back(Ms(t - previous));
    previous = t;
  }
  const double n = static_cast<double>(intervals.size());
  double sum = 0;
  for (double d : intervals) sum += d;
  const double mean = sum / n;
  double var = 0;
  std::vector<double> absDev;
  for (double d : intervals) {
    var += (d - mean) * (d - mean);
    absDev.push_back(std::fabs(d - periodMs));
  }
  std::sort(absDev.begin(), absDev.end());
  const std::size_t p99 = std::min(absDev.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * n)) - 1);
  Figures f;
  f.meanErrorMs = mean - periodMs;
  f.endDriftMs = Ms(run.ticks.back() - run.start) - n * periodMs;
  f.stddevMs = std::sqrt(var / n);
  f.p99AbsDevMs = absDev[p99];
  return f;
}

Run NaiveLoop(int periodMs, int count) {
  Run run;
  run.ticks.reserve(count);
  run.start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    run.ticks.push_back(Clock::now());
    BusyWork();
  }
  return run;
}

Run TimerService(int periodMs, int count, std::shared_ptr<TimerClock> clock) {
  Run run;
  run.ticks.reserve(count);
  std::mutex m;
  std::condition_variable done;
  ThreadPeriodicTimerService service(std::move(clock));
  run.start = Clock::now();
  const PeriodicTimerId id = service.StartPeriodic(periodMs, [&] {
    const auto now = Clock::now();
    {
      std::lock_guard<std::mutex> g(m);
      if (static_cast<int>(run.ticks.size()) < count) run.ticks.push_back(now);
    }
    BusyWork();
    done.notify_all();
  });
  {
    std::unique_lock<std::mutex> g(m);
    done.wait(g, [&] { return static_cast<int>(run.ticks.size()) >= count; });
  }
  service.Stop(id);
  return run;
}

void PrintRow(const char* name, const Figures& f) {
  std::printf("  %-10s %+10.3f %+12.3f %10.3f %12.3f\n", name, f.meanErrorMs, f.endDriftMs, f.stddevMs, f.p99AbsDevMs);
}

double Ratio(double ours, double base) { return base == 0 ? 0 : std::fabs(ours) / std::fabs(base); }

void PrintRatios(const char* name, const Figures& ours, const Figures& base) {
  std::printf("  %-10s %10.3f %12.3f %10.3f %12.3f\n", name, Ratio(ours.meanErrorMs, base.meanErrorMs),
              Ratio(ours.endDriftMs, base.endDriftMs), Ratio(ours.stddevMs, base.stddevMs),
              Ratio(ours.p99AbsDevMs, base.p99AbsDevMs));
}

}  // namespace

int main() {
  struct Case {
    int periodMs;
    int ticks;
  };
  const Case cases[] = {{20, 200}, {100, 100}};
  std::printf("Transmission period: timer service vs naive sleep loop, %lld us of work per tick\n",
              static_cast<long long>(kWorkPerTick.count()));
  for (const Case& c : cases) {
    const Figures base = Analyse(NaiveLoop(c.periodMs, c.ticks), c.periodMs);
    const Figures ours = Analyse(TimerService(c.periodMs, c.ticks, SystemTimerClock()), c.periodMs);
    const Figures cv = Analyse(TimerService(c.periodMs, c.ticks, std::make_shared<SteadyTimerClock>()), c.periodMs);
    std::printf("\nperiod %d ms, %d ticks (figures in ms)\n", c.periodMs, c.ticks);
    std::printf("  %-10s %10s %12s %10s %12s\n", "", "mean err", "end drift", "stddev", "p99 |dev|");
    PrintRow("baseline", base);
    PrintRow("ours", ours);
    PrintRow("ours (cv)", cv);
    PrintRatios("ours/base", ours, base);
    PrintRatios("cv/base", cv, base);
  }
  return 0;
}
