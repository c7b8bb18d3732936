// How fast and how cheaply the serial layer tells the UI thread about a modem-line change, next
// to the way common serial terminals watch the lines: a 100 ms UI timer that reads the modem
// status and compares it with the last reading. Both are measured in this run, on the same kind
// of device, with the same UI-thread stand-in (bench_ui_thread.h).
//
// 1. Latency: from just before the UI thread calls SetRts to the UI thread running the handler
//    of the line that follows RTS. Ours goes through ComPort: its event thread wakes in
//    WaitForEvents, reads the status and hands the batch over to the UI thread. The baseline's
//    timer notices the change at its next tick. Changes are spaced by a random gap (each waits
//    for the previous one to be seen), so they never coalesce and the baseline's timer phase is
//    uniform: its expected latency is half the period.
// 2. Idle wake-ups per second over a few seconds with no line change and no data: how often the
//    watching side comes back from WaitForEvents or reads the modem status (counted by a
//    decorator around the device), and how often the process's threads other than main()
//    blocked and woke again (voluntary context switches from /proc, which also sees waits
//    inside the device that never come out of WaitForEvents).
//
// Run:  build/bench/serial_event_bench [--samples N] [PORT]
//   PORT defaults to "SIM", the built-in simulated barrier (RTS powers the beam sensor, so DSR
//   follows RTS). A default run takes about 30 s.
//   A real adapter: give its device path, e.g. /dev/ttyUSB0, with a loopback plug that wires
//   RTS to CTS (and DTR to DSR); the bench toggles RTS and watches CTS through the POSIX device,
//   so the figures then include the driver, the USB round trips and the adapter's own
//   status-polling interval. The on-board /dev/ttyS0 (port name COM1) may be the machine's
//   console: the bench refuses any name that leads to it unless the path /dev/ttyS0 is given
//   literally.
//   --uart-loopback puts a 16550 UART into its internal loopback instead of a plug (root only).
//   The real 8250 driver in an emulated guest (bench/CMakeLists.txt, serial_event_bench_guest):
//     make -C build serial_event_bench_guest
//     tests/serial/kernel/run_kernel_serial_test.sh build/bench/serial_event_bench_guest DIR
//   Times there are the emulator's guest time, not a real machine's.
//
// Ratios are ours / baseline: below 1 means ours is faster or wakes less.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Modem-control bits of the 16550 that glibc's headers leave out.
#ifndef TIOCM_OUT2
#define TIOCM_OUT2 0x4000
#endif
#ifndef TIOCM_LOOP
#define TIOCM_LOOP 0x8000
#endif

#include "bench_ui_thread.h"
#include "counting_serial_device.h"
#include "ports/open_serial_device.h"
#include "serial/com_port.h"
#include "serial/port_names.h"
#include "serial/serial_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollPeriod{100};       // the baseline's UI timer
constexpr milliseconds kMinGap{10};            // between a change being seen and the next one
constexpr int kGapSpreadMs = 100;              // plus uniform 0..99 ms: one poll period
#ifdef SERIAL_EVENT_BENCH_GUEST
constexpr milliseconds kHandlerLimit{20000};   // a change not seen by then counts as lost
#else
constexpr milliseconds kHandlerLimit{2000};
#endif
constexpr milliseconds kIdleWindow{3000};
constexpr milliseconds kSettle{200};           // after an open, before an idle window
constexpr int kDefaultSamples = 150;

// The port and the line that follows RTS on it.
struct Target {
  std::string portName;
  const char* lineName;
  bool (*line)(const ModemStatus&);
};

Target TargetFor(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return {portName, "DSR", [](const ModemStatus& s) { return s.dsr; }};
  return {portName, "CTS", [](const ModemStatus& s) { return s.cts; }};  // loopback plug RTS -> CTS
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One awaited line change: armed with the state RTS is set to, started just before SetRts on the
// UI thread, noted by whoever sees the line reach that state.
class ChangeProbe {
 public:
  void Arm(bool expected) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ = expected;
    armed_ = true;
    seen_ = false;
  }
  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    startedAt_ = Clock::now();
  }
  void Note(bool state) {
    const Clock::time_point at = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_ || state != expected_) return;
    seenAt_ = at;
    armed_ = false;
    seen_ = true;
    changed_.notify_all();
  }
  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = what;
    changed_.notify_all();
  }
  // The latency, or nothing when not seen within the limit or the device failed.
  std::optional<Clock::duration> Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kHandlerLimit, [&] { return seen_ || !failure_.empty(); });
    armed_ = false;
    if (!seen_) return std::nullopt;
    return seenAt_ - startedAt_;
  }
  std::string Failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool expected_ = false;
  bool armed_ = false;
  bool seen_ = false;
  Clock::time_point startedAt_;
  Clock::time_point seenAt_;
  std::string failure_;
};

struct LatencyRun {
  std::vector<double> ms;
  int lost = 0;
  std::string failure;
};

// Toggles RTS `samples` times from the UI thread (it is on after an open) and times each change.
LatencyRun MeasureLatency(BenchUiThread& ui, ChangeProbe& probe, const std::function<void(bool)>& setRts,
                          int samples, std::mt19937& random) {
  LatencyRun run;
  std::uniform_int_distribution<int> spread(0, kGapSpreadMs - 1);
  bool rts = true;
  for (int i = 0; i < samples; ++i) {
    rts = !rts;
    probe.Arm(rts);
    ui.Post([&probe, &setRts, rts] {
      probe.Start();
      try {
        setRts(rts);
      } catch (const SerialError& e) {
        probe.Fail(e.what());
      }
    });
    if (const auto latency = probe.Wait()) {
      run.ms.push_back(Ms(*latency));
    } else if (!(run.failure = probe.Failure()).empty()) {
      break;
    } else {
      ++run.lost;
      if (run.ms.empty() && run.lost >= 2) {
        run.failure = "the line never followed RTS";
        break;
      }
    }
    std::this_thread::sleep_for(kMinGap + milliseconds(spread(random)));
  }
  return run;
}

// A 16550 UART's internal loopback (RTS -> CTS, DTR -> DSR), driven through a second descriptor
// that root may open beside the port's exclusive one. OUT2 gates the UART's interrupt on PC-style
// ports, so it is set too. For the emulated guest, whose UART has nothing plugged in.
class UartLoopback {
 public:
  explicit UartLoopback(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~UartLoopback() {
    if (fd_ < 0) return;
    int lines = TIOCM_LOOP;
    ioctl(fd_, TIOCMBIC, &lines);
    close(fd_);
  }
  UartLoopback(const UartLoopback&) = delete;
  UartLoopback& operator=(const UartLoopback&) = delete;
  // Called after each open of the port, which sets the modem-control register up again.
  bool Enter() {
    int lines = TIOCM_LOOP | TIOCM_OUT2;
    return fd_ >= 0 && ioctl(fd_, TIOCMBIS, &lines) == 0;
  }

 private:
  const int fd_;
};

UartLoopback* loopback = nullptr;  // set by --uart-loopback

ComPort::DeviceOpener CountingOpener(std::shared_ptr<DeviceCallCounts> counts) {
  return [counts](const std::string& name, const LineSettings& settings) -> std::unique_ptr<SerialDevice> {
    auto device = std::make_unique<CountingSerialDevice>(OpenSerialDevice(name, settings), counts);
    if (loopback && !loopback->Enter()) throw SerialError("cannot put the UART into loopback");
    return device;
  };
}

// Voluntary context switches of every thread but main(): each is a block followed by a wake-up.
unsigned long ThreadWakeUps() {
  unsigned long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  const std::string mainTid = std::to_string(getpid());
  while (const dirent* entry = readdir(dir)) {
    const std::string tid = entry->d_name;
    if (tid == "." || tid == ".." || tid == mainTid) continue;
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string key;
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:") {
        unsigned long n = 0;
        status >> n;
        total += n;
        break;
      }
    }
  }
  closedir(dir);
  return total;
}

struct IdleFigures {
  double deviceCallsPerS;
  double waitReturnsPerS;
  double statusReadsPerS;
  double lineChanges;  // changes that came in the window anyway (none expected)
  double threadWakeUpsPerS;
};

IdleFigures MeasureIdle(const DeviceCallCounts& counts) {
  std::this_thread::sleep_for(kSettle);
  const unsigned long waits0 = counts.waitReturns, lines0 = counts.lineEventReturns, reads0 = counts.statusReads;
  const unsigned long wakes0 = ThreadWakeUps();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(kIdleWindow);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const unsigned long wakes = ThreadWakeUps() - wakes0;
  const double waits = static_cast<double>(counts.waitReturns - waits0);
  const double reads = static_cast<double>(counts.statusReads - reads0);
  return {(waits + reads) / seconds, waits / seconds, reads / seconds,
          static_cast<double>(counts.lineEventReturns - lines0), wakes / seconds};
}

// Ours: ComPort with its event thread, the handler of the line that follows RTS on the UI thread.
struct OurRun {
  LatencyRun latency;
  IdleFigures idle{};
};

OurRun RunComPort(const Target& target, int samples, std::mt19937& random) {
  BenchUiThread ui;
  ChangeProbe probe;
  OurRun result;
  SerialEventHandlers handlers;
  auto note = [&probe](bool on) { probe.Note(on); };
  if (std::string(target.lineName) == "DSR") handlers.dsrChanged = note;
  else handlers.ctsChanged = note;

  auto counts = std::make_shared<DeviceCallCounts>();
  {
    ComPort port(ui, CountingOpener(counts));
    port.SetPortName(target.portName);
    port.SetEventHandlers(handlers);
    ui.Run([&] { port.Open(); });
    result.idle = MeasureIdle(*counts);  // first: a fresh simulated barrier has no car for 4 s
    result.latency = MeasureLatency(ui, probe, [&port](bool on) { port.SetRts(on); }, samples, random);
    ui.Run([&] { port.Close(); });
  }
  return result;
}

// The baseline: a 100 ms timer on the UI thread reads the modem status and compares.
OurRun RunPolling(const Target& target, int samples, std::mt19937& random) {
  BenchUiThread ui;
  ChangeProbe probe;
  OurRun result;
  auto counts = std::make_shared<DeviceCallCounts>();
  std::unique_ptr<SerialDevice> device = CountingOpener(counts)(target.portName, LineSettings{});
  bool last = target.line(device->GetModemStatus());
  ui.SetTimer(kPollPeriod, [&] {
    try {
      const bool now = target.line(device->GetModemStatus());
      if (now != last) probe.Note(now);
      last = now;
    } catch (const SerialError& e) {
      probe.Fail(e.what());
    }
  });
  result.idle = MeasureIdle(*counts);
  result.latency = MeasureLatency(ui, probe, [&device](bool on) { device->SetRts(on); }, samples, random);
  ui.Run([&] { ui.SetTimer(kPollPeriod, nullptr); });
  return result;
}

struct Stats {
  double mean, median, p99, max;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  const std::size_t p99 = std::min(n - 1, static_cast<std::size_t>(std::ceil(0.99 * n)) - 1);
  return {sum / n, median, v[p99], v.back()};
}

double Ratio(double ours, double base) { return base == 0 ? NAN : ours / base; }

void PrintLatencyRow(const char* name, const Stats& s, const LatencyRun& run) {
  std::printf("  %-22s %10.3f %10.3f %10.3f %10.3f %6zu %5d\n", name, s.mean, s.median, s.p99, s.max, run.ms.size(),
              run.lost);
}

void PrintIdleRow(const char* name, const IdleFigures& f) {
  std::printf("  %-22s %10.2f %12.2f %12.2f %8.0f %12.2f\n", name, f.deviceCallsPerS, f.waitReturnsPerS,
              f.statusReadsPerS, f.lineChanges, f.threadWakeUpsPerS);
}

// True when the name leads to the on-board /dev/ttyS0, directly or through a link.
bool LeadsToConsolePort(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return false;
  const std::string path = DevicePathForPortName(portName);
  char resolved[PATH_MAX];
  const std::string real = realpath(path.c_str(), resolved) ? resolved : path;
  return real == "/dev/ttyS0" || path == "/dev/ttyS0";
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--samples N] [--uart-loopback] [PORT]   (PORT: SIM (default) or a device path)\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string portName = kSimulatedPortName;
  int samples = kDefaultSamples;
  bool uartLoopback = false;
#ifdef SERIAL_EVENT_BENCH_GUEST
  // The emulated guest passes only the UART's path; its run is shorter (emulation is slow).
  uartLoopback = true;
  samples = 40;
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--uart-loopback") {
      uartLoopback = true;
    } else if (arg == "--samples" && i + 1 < argc) {
      samples = std::atoi(argv[++i]);
      if (samples < 1) return Usage(argv[0]);
    } else if (!arg.empty() && arg[0] != '-') {
      portName = arg;
    } else {
      return Usage(argv[0]);
    }
  }
  if (LeadsToConsolePort(portName) && portName != "/dev/ttyS0") {
    std::fprintf(stderr, "%s leads to /dev/ttyS0, which may be this machine's console; name /dev/ttyS0 itself "
                 "to measure it anyway\n", portName.c_str());
    return 2;
  }
  const Target target = TargetFor(portName);
  std::unique_ptr<UartLoopback> uart;
  if (uartLoopback && !IsSimulatedPortName(portName)) {
    uart = std::make_unique<UartLoopback>(DevicePathForPortName(portName));
    loopback = uart.get();
  }
  std::mt19937 random(std::random_device{}());

  // True when the run saw the line follow RTS; otherwise says why not.
  auto sawChanges = [&](const LatencyRun& run) {
    if (run.failure.empty() && !run.ms.empty()) return true;
    std::fprintf(stderr, "%s: no %s change seen after RTS changed: %s\n", portName.c_str(), target.lineName,
                 run.failure.empty() ? "?" : run.failure.c_str());
    if (!IsSimulatedPortName(portName)) std::fprintf(stderr, "is a loopback plug RTS -> CTS fitted?\n");
    return false;
  };
  OurRun ours, base;
  try {
    // Ours first: a fresh simulated barrier's first car (a CTS change) comes no sooner than 4 s
    // after the open, so the idle window stays quiet; the baseline opens a fresh one again.
    ours = RunComPort(target, samples, random);
    if (!sawChanges(ours.latency)) return 1;
    base = RunPolling(target, samples, random);
    if (!sawChanges(base.latency)) return 1;
  } catch (const SerialError& e) {
    std::fprintf(stderr, "%s: %s\n", portName.c_str(), e.what());
    return 1;
  }

  const Stats b = Summarise(base.latency.ms);
  const Stats o = Summarise(ours.latency.ms);
  std::printf("Line change to its handler on the UI thread: port %s, RTS toggled, %s watched, %d changes each,\n"
              "gaps %lld..%lld ms (figures in ms; lost = not seen within %lld ms)\n",
              portName.c_str(), target.lineName, samples, static_cast<long long>(kMinGap.count()),
              static_cast<long long>(kMinGap.count()) + kGapSpreadMs - 1,
              static_cast<long long>(kHandlerLimit.count()));
  std::printf("  %-22s %10s %10s %10s %10s %6s %5s\n", "", "mean", "median", "p99", "max", "seen", "lost");
  PrintLatencyRow("baseline: 100 ms poll", b, base.latency);
  PrintLatencyRow("ours: event thread", o, ours.latency);
  std::printf("  %-22s %10.5f %10.5f %10.5f %10.5f\n", "ours/baseline", Ratio(o.mean, b.mean),
              Ratio(o.median, b.median), Ratio(o.p99, b.p99), Ratio(o.max, b.max));

  std::printf("\nWake-ups per second with nothing changing (%.1f s, no line change, no data)\n",
              std::chrono::duration<double>(kIdleWindow).count());
  std::printf("  %-22s %10s %12s %12s %8s %12s\n", "", "device/s", "wait ret/s", "status rd/s", "changes",
              "thread wk/s");
  PrintIdleRow("baseline: 100 ms poll", base.idle);
  PrintIdleRow("ours: event thread", ours.idle);
  std::printf("  %-22s %10.4f %12s %12s %8s %12.4f\n", "ours/baseline",
              Ratio(ours.idle.deviceCallsPerS, base.idle.deviceCallsPerS), "", "", "",
              Ratio(ours.idle.threadWakeUpsPerS, base.idle.threadWakeUpsPerS));
  std::printf("  device/s = WaitForEvents returns + GetModemStatus calls; thread wk/s = voluntary context\n"
              "  switches of all threads but main() (the UI thread, the event thread, the device's own).\n");
#ifdef SERIAL_EVENT_BENCH_GUEST
  std::printf("SERIALTEST: ALL PASS\n");  // what the guest runner looks for
  std::fflush(stdout);
  tcdrain(STDOUT_FILENO);  // the guest's console is a slow serial line
#endif
  return 0;
}
