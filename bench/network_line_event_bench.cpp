// How long a line change at a network serial port's server takes to reach its handler on the UI
// thread, next to the same figure for the built-in simulated barrier ("SIM"), both measured in
// this run with the same UI-thread stand-in (bench_ui_thread.h).
//
// Network: an RFC 2217 server in this process on 127.0.0.1 sends NOTIFY-MODEMSTATE with DSR
// changed; the clock starts just before the send. The figure holds the loopback TCP hop, the
// device's reader thread, the port object's event thread and the hand-over to the UI thread;
// a real server adds its own polling of the device's lines (ser2net: up to a second) and the
// network's round trip.
// SIM: the UI thread switches RTS, which powers the simulated beam sensor, so DSR follows; the
// clock starts just before SetRts.
//
// Run:  build/bench/network_line_event_bench [--samples N]     (default 300; about 10 s)
// The ratio is network / SIM: how many times slower the network port hands a change over.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ui_thread.h"
#include "ports/open_serial_device.h"
#include "scripted_rfc2217_server.h"
#include "serial/com_port.h"
#include "serial/network/telnet_codes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kChangeLimit{2};  // a change not seen by then counts as lost

// One awaited DSR state, noted by the handler on the UI thread.
class DsrProbe {
 public:
  void Arm(bool wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = wanted;
    armed_ = true;
    startedAt_ = Clock::now();
  }
  void Note(bool state) {
    const auto at = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_ || state != wanted_) return;
    armed_ = false;
    seenAt_ = at;
    seen_.notify_all();
  }
  std::optional<double> WaitMicroseconds() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!seen_.wait_for(lock, kChangeLimit, [&] { return !armed_; })) {
      armed_ = false;
      return std::nullopt;
    }
    return std::chrono::duration<double, std::micro>(seenAt_ - startedAt_).count();
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  bool wanted_ = false;
  bool armed_ = false;
  Clock::time_point startedAt_, seenAt_;
};

struct Figures {
  std::vector<double> us;
  int lost = 0;
  double Percentile(double p) const {
    if (us.empty()) return 0;
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
  }
};

// Changes DSR `samples` times through `change(state)`, each after a small random gap.
Figures Measure(ComPort& port, DsrProbe& probe, int samples, const std::function<void(bool)>& change) {
  SerialEventHandlers handlers;
  handlers.dsrChanged = [&probe](bool on) { probe.Note(on); };
  port.SetEventHandlers(handlers);
  std::mt19937 random(7);
  Figures figures;
  bool state = false;
  for (int i = 0; i < samples; ++i) {
    state = !state;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 8));
    probe.Arm(state);
    change(state);
    if (const auto us = probe.WaitMicroseconds()) {
      figures.us.push_back(*us);
    } else {
      ++figures.lost;
    }
  }
  return figures;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-34s median %8.1f us   p90 %8.1f us   max %8.1f us   lost %d of %zu\n", what, f.Percentile(0.5),
              f.Percentile(0.9), f.Percentile(1.0), f.lost, f.us.size() + std::size_t(f.lost));
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 300;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
      samples = std::max(10, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--samples N]\n", argv[0]);
      return 2;
    }
  }

  BenchUiThread ui;
  DsrProbe probe;

  // Baseline: the simulated barrier.
  Figures sim;
  {
    ComPort port(ui, OpenSerialDevice);
    port.SetPortName("SIM");
    ui.Run([&] {
      port.Open();
      port.SetRts(false);  // the open raised RTS; the first change measured switches it on
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim = Measure(port, probe, samples, [&](bool on) {
      ui.Run([&] {
        probe.Arm(on);  // the clock starts on the UI thread, just before the request
        port.SetRts(on);
      });
    });
    ui.Run([&] { port.Close(); });
  }

  // The network port over loopback.
  Figures network;
  {
    ScriptedRfc2217Server server({});
    ComPort port(ui, OpenSerialDevice);
    port.SetPortName(server.PortName());
    ui.Run([&] { port.Open(); });
    network = Measure(port, probe, samples, [&](bool on) {
      server.SendModemState(on ? com_port::kModemDsr | com_port::kModemDeltaDsr : com_port::kModemDeltaDsr);
    });
    ui.Run([&] { port.Close(); });
  }

  std::printf("line change to its handler on the UI thread, %d changes each\n", samples);
  Print("SIM (RTS -> DSR), baseline", sim);
  Print("rfc2217 on 127.0.0.1 (DSR)", network);
  if (sim.Percentile(0.5) > 0)
    std::printf("ratio network / SIM: median %.2f, p90 %.2f\n", network.Percentile(0.5) / sim.Percentile(0.5),
                network.Percentile(0.9) / sim.Percentile(0.9));
  // (A simulated car in the beam could hide a SIM change; the network must lose none.)
  return network.lost == 0 ? 0 : 1;
}
