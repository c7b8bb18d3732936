// The endurance run's cost on the whole core (emulator, simulated barrier, journal) on the fake
// clock: simulated cycles per second of real time with the run measuring them, against the same
// cycles started by a plain loop without the run (the baseline), in the same process; and the
// process's memory after 10 % of the cycles and after all of them, with the journal at its
// usual bound. ENDURANCE_BENCH_CYCLES sets the number (100000 by default; CI runs 3000).
//   build/bench/endurance_bench
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "endurance/endurance_driver.h"
#include "journal/journal.h"
#include "sim_cycle_fixture.h"
#include "tick_journal_clock.h"

namespace {


long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::int64_t CyclesAsked() {
  const char* text = std::getenv("ENDURANCE_BENCH_CYCLES");
  const long long n = text ? std::atoll(text) : 100000;
  return n > 0 ? n : 100000;
}

constexpr std::int64_t kPauseMs = 300;

class Bench : public SimulatedCycle {
 protected:
  Bench() : journalClock_(clock_), journal_(JournalOptions{}, journalClock_) { events = &journal_; }

  void StartBarrier() {
    BarrierSimulationParams p;
    p.seed = 7;
    p.travelMs = 300;
    p.missChance = 0.02;
    p.stallChance = 0.01;
    StartOnSim(p, {"Check Period In Seconds=0", "Check Interval In Seconds=1"});
  }
  void Step() {
    clock_.now += 100;
    port_->Pump();
    checkTimer_.Fire();
    poster_.RunAll();
  }
  bool AtRest() {
    const CyclePhase phase = S().Cycle.Phase();
    return !S().Cycle.Requested() && !S().Cycle.RemoteHeld() && (phase == CyclePhase::Idle || phase == CyclePhase::Done);
  }

  TickJournalClock journalClock_;
  Journal journal_;
};

TEST_F(Bench, CyclesPerSecondAndMemory) {
  const std::int64_t cycles = CyclesAsked();
  StartBarrier();
  using Clock = std::chrono::steady_clock;

  // Baseline: the same cycles, each started by a loop after the same pause, nothing measured.
  const std::int64_t baselineCycles = std::max<std::int64_t>(cycles / 10, 1000);
  std::int64_t started = 0;
  std::uint32_t restSince = clock_.now;
  const std::uint32_t baselineFrom = clock_.now;
  auto t0 = Clock::now();
  while (started < baselineCycles || !AtRest()) {
    Step();
    if (!AtRest()) {
      restSince = clock_.now;
    } else if (started < baselineCycles && clock_.now - restSince >= kPauseMs) {
      emulator_->ToggleRemote();
      ++started;
    }
  }
  const double baselineSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double baselineSimSeconds = (clock_.now - baselineFrom) / 1000.0;

  EnduranceOptions options;
  options.cycles = cycles;
  options.pauseMs = kPauseMs;
  options.periodMs = 0;
  bool over = false;
  EnduranceDriver driver(*emulator_, journal_, options, {nullptr, nullptr, [&] { over = true; }});
  driver.Start();
  long rssAtTenth = 0;
  const std::uint32_t runFrom = clock_.now;
  t0 = Clock::now();
  while (!over) {
    Step();
    driver.Tick();
    if (rssAtTenth == 0 && driver.Run().Counts().done >= cycles / 10) rssAtTenth = ResidentKiB();
  }
  const double runSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double runSimSeconds = (clock_.now - runFrom) / 1000.0;
  const long rssAtEnd = ResidentKiB();
  std::size_t historyRecords = 0;
  journal_.Read([&](const JournalHistory& h, const JournalSummary&) { historyRecords = h.Size(); });

  const double baselineRate = baselineCycles / baselineSeconds, runRate = cycles / runSeconds;
  std::printf("baseline (cycles started by a loop): %lld cycles in %.2f s: %.0f cycles/s, %.0f simulated s per s\n",
              static_cast<long long>(baselineCycles), baselineSeconds, baselineRate, baselineSimSeconds / baselineSeconds);
  std::printf("endurance run:                       %lld cycles in %.2f s: %.0f cycles/s, %.0f simulated s per s\n",
              static_cast<long long>(cycles), runSeconds, runRate, runSimSeconds / runSeconds);
  std::printf("run / baseline speed: %.2f\n", runRate / baselineRate);
  std::printf("done %lld, failed %lld\n", static_cast<long long>(driver.Run().Counts().done),
              static_cast<long long>(driver.Run().Counts().failed));
  std::printf("resident memory: %ld KiB after %lld cycles, %ld KiB after %lld (ratio %.2f); journal history %zu records, "
              "statistics %zu bytes\n",
              rssAtTenth, static_cast<long long>(cycles / 10), rssAtEnd, static_cast<long long>(cycles),
              rssAtTenth > 0 ? static_cast<double>(rssAtEnd) / rssAtTenth : 0.0, historyRecords,
              driver.Stats().HeldBytes());
  EXPECT_EQ(driver.Run().Counts().done, cycles);
}

}  // namespace
