// What the journal costs the program, measured in this run against the program without it.
//
// 1. Serial event latency with the journal on and off: the simulated barrier behind the real
//    serial layer (ComPort, its event thread, the hand-over to a UI-thread stand-in); the UI
//    thread switches RTS and the DSR handler that follows it runs, with or without recording
//    both as the emulator does. Rounds alternate on and off so that drift of the machine hits
//    both alike. Ratio: on / off.
// 2. The recording call itself on the UI thread: an event into the journal (with files and its
//    writer thread) against an event to no observer, nanoseconds each. Ratio: journal / none.
// 3. Sustained writing under the simulated barrier with a fast transmission: TX packets of 255
//    bytes every millisecond come back on RX (a received-data record every 1638 bytes), and the
//    barrier cycles every 8 s (a press, and a closing press 4 s after its release); records a second, bytes a
//    second on disk, records dropped. Then the writer flat out (records as fast as one thread
//    makes them): the rate it sustains, as headroom over the load.
// 4. The writer's wake-ups while nothing happens (voluntary context switches of its thread).
// 5. The history's memory at its bound (2^19 records) after a flood, as heap in use: the journal
//    against the same records held whole (a deque of JournalRecord, as the history once held
//    them). Two floods: received data with the lines and cycles among it, and a storm of port
//    lost / back records that each carry the port's name. Ratio: journal / whole records.
//    Measured on one machine: with the records held whole, 99 and 152 bytes a record (52 and
//    80 MB at the bound); kept compact (32 bytes of fixed fields, texts kept once), 33 and 34
//    bytes (17.3 and 18.0 MB), ratios 0.33 and 0.23.
//
// Run:  build/bench/journal_bench [--seconds N] [--history]   (part 3 runs N s, 16 by default,
//       rounded up to whole 8 s cycles; about a minute in all; --history: part 5 alone)
#include <dirent.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ui_thread.h"
#include "journal_history_fill.h"
#include "journal/journal.h"
#include "ports/open_serial_device.h"
#include "serial/com_port.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? NAN : sum / static_cast<double>(v.size());
}
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1)];
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/journal-bench-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::uint64_t Bytes() const {
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(path_)) total += fs::file_size(e.path());
    return total;
  }

 private:
  std::string path_;
};

JournalOptions OptionsIn(const std::string& dir) {
  JournalOptions o;
  o.directory = dir;
  o.files.maxTotalBytes = 1u << 30;
  return o;
}

// ---- 2. the recording call ------------------------------------------------------------------
double NsPerEvent(EmulatorEvents& events, int calls) {
  EmulatorEvents* volatile sink = &events;  // a call through a pointer the compiler cannot see
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) sink->InputChanged(ModemLine::Cts, i & 1);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

JournalOptions SteadyStateOptions(const std::string& dir) {
  JournalOptions o = OptionsIn(dir);
  o.historyLimit = 1u << 16;  // full after the first 65536: the steady state, no fresh pages
  return o;
}

// ---- 1. latency ----------------------------------------------------------------------------
std::vector<double> LatencyRound(Journal* journal, int samples, std::mt19937& random) {
  BenchUiThread ui;
  std::mutex mutex;
  std::condition_variable seen;
  std::optional<bool> expected;
  Clock::time_point startedAt, seenAt;
  bool done = false;

  SerialEventHandlers handlers;
  handlers.dsrChanged = [&](bool on) {
    if (journal) journal->InputChanged(ModemLine::Dsr, on);
    const Clock::time_point at = Clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    if (expected && *expected == on) {
      seenAt = at;
      done = true;
      expected.reset();
      seen.notify_all();
    }
  };
  ComPort port(ui, OpenSerialDevice);
  port.SetPortName("SIM");
  port.SetEventHandlers(handlers);
  ui.Run([&] { port.Open(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the first DSR report
  std::vector<double> ms;
  std::uniform_int_distribution<int> gap(10, 60);
  bool rts = true;
  for (int i = 0; i < samples; ++i) {
    rts = !rts;
    {
      std::lock_guard<std::mutex> lock(mutex);
      expected = rts;
      done = false;
    }
    ui.Post([&, rts] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        startedAt = Clock::now();
      }
      if (journal) journal->OutputChanged(ModemLine::Rts, rts);
      port.SetRts(rts);
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (seen.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) ms.push_back(Ms(seenAt - startedAt));
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
  }
  ui.Run([&] { port.Close(); });
  return ms;
}

// ---- 4. idle wake-ups ----------------------------------------------------------------------
std::optional<unsigned long> WriterSwitches() {
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return std::nullopt;
  std::optional<unsigned long> found;
  while (dirent* e = ::readdir(dir)) {
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "journal-writer") continue;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) found = std::stoul(line.substr(24));
  }
  ::closedir(dir);
  return found;
}

// ---- 5. the history's memory ----------------------------------------------------------------
std::size_t HeapInUse() { return mallinfo2().uordblks; }

struct HistoryWeight {
  double journalBytes, wholeBytes;
  std::size_t records;
};

HistoryWeight WeighHistory(bool withTexts) {
  constexpr std::size_t kBound = 1u << 19;
  HistoryWeight w{};
  FakeJournalClock clock{kBenchJournalStartUs};
  JournalOptions options;  // in memory: the history alone
  options.historyLimit = kBound;
  const std::size_t before = HeapInUse();
  auto journal = std::make_unique<Journal>(options, clock);
  FillLikeAFlood(*journal, clock, kBound + kBound / 8, 2000, withTexts);  // past the bound: full
  w.journalBytes = static_cast<double>(HeapInUse() - before);
  const std::vector<JournalRecord> copy = journal->History();
  w.records = copy.size();
  journal.reset();
  const std::size_t wholeBefore = HeapInUse();
  const std::deque<JournalRecord> whole(copy.begin(), copy.end());
  w.wholeBytes = static_cast<double>(HeapInUse() - wholeBefore);
  return w;
}

void RunCosts(int loadSeconds, std::mt19937& random, SystemJournalClock& clock) {
  // 1.
  std::printf("1. Serial event latency on SIM, RTS -> DSR handler (ms), 4 rounds of 150 each way\n");
  std::vector<double> on, off;
  {
    TempFolder folder;
    Journal journal(OptionsIn(folder.Path()), clock);
    for (int round = 0; round < 4; ++round) {
      for (double x : LatencyRound(nullptr, 150, random)) off.push_back(x);
      for (double x : LatencyRound(&journal, 150, random)) on.push_back(x);
    }
  }
  std::printf("   %-12s %8s %8s %8s %6s\n", "", "mean", "median", "p99", "n");
  std::printf("   %-12s %8.3f %8.3f %8.3f %6zu\n", "journal off", Mean(off), Median(off), Percentile(off, 0.99), off.size());
  std::printf("   %-12s %8.3f %8.3f %8.3f %6zu\n", "journal on", Mean(on), Median(on), Percentile(on, 0.99), on.size());
  std::printf("   ratio on/off: mean %.3f, median %.3f\n\n", Mean(on) / Mean(off), Median(on) / Median(off));

  // 2.
  constexpr int kCalls = 1'000'000;
  EmulatorEvents none;
  const double noneNs = NsPerEvent(none, kCalls);
  double journalNs, memoryNs;
  {
    TempFolder folder;
    Journal journal(SteadyStateOptions(folder.Path()), clock);
    journalNs = NsPerEvent(journal, kCalls);
  }
  {
    Journal journal(SteadyStateOptions(""), clock);  // no directory: no writer thread beside it
    memoryNs = NsPerEvent(journal, kCalls);
  }
  std::printf("2. One event on the UI thread, %d in a row (ns): no observer %.1f, journal in memory %.1f, journal\n"
              "   with its writer flat out beside it %.1f (ratio to no observer %.0f)\n\n",
              kCalls, noneNs, memoryNs, journalNs, journalNs / noneNs);

  // 3.
  std::printf("3. %d s on SIM with TX of 255 bytes every 1 ms and a press every 8 s\n", loadSeconds);
  double loadRecordsPerS = 0;
  {
    TempFolder folder;
    Journal journal(OptionsIn(folder.Path()), clock);
    BenchUiThread ui;
    ComPort port(ui, OpenSerialDevice);
    SerialEventHandlers handlers;
    handlers.ctsChanged = [&](bool v) { journal.InputChanged(ModemLine::Cts, v); };
    handlers.dsrChanged = [&](bool v) { journal.InputChanged(ModemLine::Dsr, v); };
    handlers.dcdChanged = [&](bool v) { journal.InputChanged(ModemLine::Dcd, v); };
    handlers.receiveBufferNearlyFull = [&] { journal.DataReceived(port.ReadText(kReceiveBufferSize).size()); };
    port.SetPortName("SIM");
    port.SetEventHandlers(handlers);
    ui.Run([&] {
      port.Open();
      journal.PortChanged(PortEvent::Opened, "SIM");
      port.SetDtr(false);
      journal.OutputChanged(ModemLine::Rts, true);
      journal.OutputChanged(ModemLine::Tx, true);
    });
    std::atomic<bool> stop{false};
    std::thread transmitter([&] {
      const std::string packet(255, 'F');
      auto next = Clock::now();
      while (!stop) {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        try {
          port.Write(packet);
        } catch (const std::exception&) {
        }
      }
    });
    const auto start = Clock::now();
    const std::uint64_t records0 = journal.History().size();
    // The operator opens, the automation closes 4 s after its release: one cycle every 8 s.
    auto pressForASecond = [&](Actor who) {
      ui.Run([&] {
        journal.RemoteButton(true, who);
        port.SetDtr(true);
      });
      std::this_thread::sleep_for(std::chrono::seconds(1));
      ui.Run([&] {
        journal.RemoteButton(false, Actor::Automation);
        port.SetDtr(false);
      });
    };
    while (Clock::now() - start < std::chrono::seconds(loadSeconds)) {
      pressForASecond(Actor::Operator);
      std::this_thread::sleep_for(std::chrono::seconds(4));
      pressForASecond(Actor::Automation);
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    stop = true;
    transmitter.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ui.Run([&] { port.Close(); });
    journal.Flush();
    const std::vector<JournalRecord> history = journal.History();
    const double records = static_cast<double>(history.size() - records0);
    std::uint64_t received = 0, cycles = 0;
    for (const auto& r : history) {
      received += r.kind == RecordKind::DataReceived;
      cycles += r.kind == RecordKind::CycleClosed;
    }
    loadRecordsPerS = records / seconds;
    std::printf("   %.0f records/s (%llu received-data, %llu cycles closed), %.1f kB/s to disk, %llu dropped\n",
                loadRecordsPerS, static_cast<unsigned long long>(received), static_cast<unsigned long long>(cycles),
                static_cast<double>(folder.Bytes()) / seconds / 1000.0,
                static_cast<unsigned long long>(journal.DroppedRecords()));

    // 4. (the same journal, now quiet)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = WriterSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto after = WriterSwitches();
    if (before && after)
      std::printf("4. Writer wake-ups while idle: %.2f /s (over 5 s)\n", static_cast<double>(*after - *before) / 5.0);
  }
  {
    TempFolder folder;
    JournalOptions options = OptionsIn(folder.Path());
    options.historyLimit = 1u << 22;
    Journal journal(options, clock);
    constexpr int kFlatOut = 2'000'000;
    const auto start = Clock::now();
    for (int i = 0; i < kFlatOut; ++i) journal.DataReceived(1638);
    journal.Flush();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("   flat out: %.0f records/s to disk (%.1f MB/s), %llu dropped; headroom over the load: %.0fx\n",
                kFlatOut / seconds, static_cast<double>(folder.Bytes()) / seconds / 1e6,
                static_cast<unsigned long long>(journal.DroppedRecords()), kFlatOut / seconds / loadRecordsPerS);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int loadSeconds = 16;
  bool historyOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      loadSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--history") == 0) {
      historyOnly = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--history]\n", argv[0]);
      return 2;
    }
  }
  std::mt19937 random(7);
  SystemJournalClock clock;

  if (!historyOnly) RunCosts(loadSeconds, random, clock);

  // 5.
  std::printf("\n5. The history at its bound (heap in use)\n");
  for (bool withTexts : {false, true}) {
    const HistoryWeight w = WeighHistory(withTexts);
    std::printf("   %-34s %7zu records: journal %6.1f MB (%5.1f B each), whole records %6.1f MB (%5.1f B each),"
                " ratio %.2f\n",
                withTexts ? "port lost/back storm, named:" : "data flood with lines and cycles:", w.records,
                w.journalBytes / 1e6, w.journalBytes / static_cast<double>(w.records), w.wholeBytes / 1e6,
                w.wholeBytes / static_cast<double>(w.records), w.journalBytes / w.wholeBytes);
  }
  return 0;
}
