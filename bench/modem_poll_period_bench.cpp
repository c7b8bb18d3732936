// What the status poll costs and what it buys, per poll period, on a driver that cannot wait for
// a line change (cp210x): the real POSIX device in its polling mode over the stand-in tty of the
// test support (tests/support/fake_tty_system.h), whose TIOCMGET costs next to nothing, so the
// figures are the device's own: a real adapter adds one USB control transfer per poll.
//   latency  from a DSR change to WaitForEvents reporting it (changes at random phase)
//   wakeups  context switches per second of the thread in WaitForEvents while nothing changes
//   cpu      that thread's CPU time, microseconds per second
// The baseline is the period used before (50 ms); ratios are the row / the baseline.
//   build/bench/modem_poll_period_bench [--samples N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fake_tty_system.h"  // after <sys/ioctl.h>: it uses the TIOCM_ bits
#include "serial/posix/posix_serial_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBaselinePeriodMs = 50;
constexpr milliseconds kIdleWindow{3000};

struct ThreadCost {
  long long switches = 0;
  long long cpuNs = 0;
};

ThreadCost ReadThreadCost(long tid) {
  ThreadCost cost;
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream status(task + "/status");
  std::string line;
  while (std::getline(status, line)) {
    long long n = 0;
    if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &n) == 1 ||
        std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &n) == 1)
      cost.switches += n;
  }
  std::ifstream schedstat(task + "/schedstat");
  schedstat >> cost.cpuNs;
  return cost;
}

struct Row {
  int periodMs;
  double meanMs, p99Ms, maxMs, wakeupsPerS, cpuUsPerS;
};

Row Measure(int periodMs, int samples) {
  auto tty = std::make_shared<FakeTtySystem>();
  PosixDeviceOptions options;
  options.tty = tty;
  options.strongestWatch = ModemWatch::kPolling;
  options.modemPollInterval = milliseconds(periodMs);
  auto device = PosixSerialDevice::Open(FakeTtySystem::kPath, LineSettings{}, options);

  std::atomic<long> waiterTid{0};
  std::atomic<int> dsrSeen{0};
  std::atomic<bool> stop{false};
  std::vector<Clock::time_point> seenAt(samples + 1);
  std::thread waiter([&] {
    waiterTid = syscall(SYS_gettid);
    while (!stop) {
      const unsigned events = device->WaitForEvents();
      if (events & kEventDsr) {
        const int n = dsrSeen + 1;
        if (n <= samples) seenAt[n] = Clock::now();
        dsrSeen = n;
      }
    }
  });
  while (waiterTid == 0) std::this_thread::yield();

  // Idle first: nothing changes, the thread only polls.
  std::this_thread::sleep_for(milliseconds(200));
  const ThreadCost before = ReadThreadCost(waiterTid);
  const Clock::time_point from = Clock::now();
  std::this_thread::sleep_for(kIdleWindow);
  const ThreadCost after = ReadThreadCost(waiterTid);
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();

  // Latency: each change at a random phase of the poll, after the previous one was seen.
  std::mt19937 random(periodMs);
  std::uniform_int_distribution<int> gapUs(0, periodMs * 1000);
  std::vector<double> latencies;
  for (int i = 1; i <= samples; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
    const Clock::time_point changedAt = Clock::now();
    tty->SetInput(TIOCM_DSR, i % 2 == 1);
    while (dsrSeen < i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    latencies.push_back(std::chrono::duration<double, std::milli>(seenAt[i] - changedAt).count());
  }
  stop = true;
  device->InterruptWait();
  waiter.join();

  std::sort(latencies.begin(), latencies.end());
  double sum = 0;
  for (double l : latencies) sum += l;
  const std::size_t p99 = std::min(latencies.size() - 1, static_cast<std::size_t>(latencies.size() * 0.99));
  return Row{periodMs,
             sum / latencies.size(),
             latencies[p99],
             latencies.back(),
             (after.switches - before.switches) / seconds,
             (after.cpuNs - before.cpuNs) / 1e3 / seconds};
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 40;
  if (argc == 3 && !std::strcmp(argv[1], "--samples")) samples = std::max(1, std::atoi(argv[2]));
  const std::vector<int> periods = {10, 20, 50, 100, 200, 500};
  std::vector<Row> rows;
  for (int p : periods) {
    std::fprintf(stderr, "period %d ms...\n", p);
    rows.push_back(Measure(p, samples));
  }
  const Row* base = nullptr;
  for (const Row& r : rows)
    if (r.periodMs == kBaselinePeriodMs) base = &r;
  std::printf("status poll on a driver without TIOCMIWAIT; baseline: the %d ms period; %d changes each\n",
              kBaselinePeriodMs, samples);
  std::printf("%9s %10s %10s %10s %12s %10s   %s\n", "period ms", "mean ms", "p99 ms", "max ms", "wakeups/s",
              "cpu us/s", "ratio latency mean / wakeups (to baseline)");
  for (const Row& r : rows)
    std::printf("%9d %10.2f %10.2f %10.2f %12.2f %10.1f   %.2f / %.2f\n", r.periodMs, r.meanMs, r.p99Ms, r.maxMs,
                r.wakeupsPerS, r.cpuUsPerS, r.meanMs / base->meanMs, r.wakeupsPerS / base->wakeupsPerS);
  return 0;
}
