// The endurance run's cost on the whole core (emulator, simulated barrier, journal) on the fake
// clock: simulated cycles per second of real time with the run measuring them, and the simulated
// seconds that makes per real second, against the same cycles started by a plain loop without
// the run (the baseline), in the same process; and the process's memory (resident, and the heap
// by the allocator's count) after 10 %, 50 % and all of the cycles, with the journal at its
// usual bound, which it reaches after about 29,000 cycles. The settings file, saved twice a
// cycle, is kept in memory: the disk's flush would be the figure otherwise.
// ENDURANCE_BENCH_CYCLES sets the number (100000 by default, as CI runs it); the run ends after
// ENDURANCE_BENCH_SECONDS of real time all the same (45 by default), and says so.
//   build/bench/endurance_bench
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "endurance/endurance_driver.h"
#include "heap_in_use.h"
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

std::int64_t FromEnvironment(const char* name, std::int64_t otherwise) {
  const char* text = std::getenv(name);
  const long long n = text ? std::atoll(text) : otherwise;
  return n > 0 ? n : otherwise;
}

struct Memory {
  std::int64_t cycles = 0;
  long residentKiB = 0;
  long long heapKiB = -1;  // none: not counted here
  std::size_t historyRecords = 0;
  std::size_t statsBytes = 0;
};

constexpr std::int64_t kPauseMs = 300;

class Bench : public SimulatedCycle {
 protected:
  Bench() : journalClock_(clock_), journal_(JournalOptions{}, journalClock_) {
    events = &journal_;
    settingsInMemory = &settings_;
  }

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
    ForgetWhatTheFakesNoted();  // the process then holds what the program holds
  }
  bool AtRest() {
    const CyclePhase phase = S().Cycle.Phase();
    return !S().Cycle.Requested() && !S().Cycle.RemoteHeld() && (phase == CyclePhase::Idle || phase == CyclePhase::Done);
  }

  Memory MemoryNow(const EnduranceDriver& driver) {
    Memory m;
    m.cycles = driver.Run().Counts().done;
    m.residentKiB = ResidentKiB();
    if (const auto heap = HeapInUseBytes()) m.heapKiB = static_cast<long long>(*heap / 1024);
    journal_.Read([&](const JournalHistory& h, const JournalSummary&) { m.historyRecords = h.Size(); });
    m.statsBytes = driver.Stats().HeldBytes();
    return m;
  }

  MemorySettingsStorage settings_;
  TickJournalClock journalClock_;
  Journal journal_;
};

TEST_F(Bench, CyclesPerSecondAndMemory) {
  const std::int64_t cycles = FromEnvironment("ENDURANCE_BENCH_CYCLES", 100000);
  const double secondsAllowed = static_cast<double>(FromEnvironment("ENDURANCE_BENCH_SECONDS", 45));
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
  std::vector<Memory> memory;
  const std::int64_t marks[] = {cycles / 10, cycles / 2};
  const std::uint32_t runFrom = clock_.now;
  t0 = Clock::now();
  bool outOfTime = false;
  for (std::int64_t step = 0; !over; ++step) {
    Step();
    driver.Tick();
    const std::int64_t done = driver.Run().Counts().done;
    if (memory.size() < 2 && done >= marks[memory.size()]) memory.push_back(MemoryNow(driver));
    if (step % 4096 == 0 && std::chrono::duration<double>(Clock::now() - t0).count() > secondsAllowed) {
      outOfTime = true;
      driver.Stop("out of time");
      break;
    }
  }
  const double runSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double runSimSeconds = (clock_.now - runFrom) / 1000.0;
  memory.push_back(MemoryNow(driver));
  const std::int64_t done = driver.Run().Counts().done;

  const double baselineRate = baselineCycles / baselineSeconds, runRate = done / runSeconds;
  std::printf("baseline (cycles started by a loop): %lld cycles in %.2f s: %.0f simulated cycles/s, %.0f simulated s "
              "per s\n",
              static_cast<long long>(baselineCycles), baselineSeconds, baselineRate, baselineSimSeconds / baselineSeconds);
  std::printf("endurance run:                       %lld cycles in %.2f s: %.0f simulated cycles/s, %.0f simulated s "
              "per s (%.1f simulated s a cycle)\n",
              static_cast<long long>(done), runSeconds, runRate, runSimSeconds / runSeconds, runSimSeconds / done);
  std::printf("run / baseline speed: %.2f\n", runRate / baselineRate);
  std::printf("done %lld, failed %lld%s\n", static_cast<long long>(done),
              static_cast<long long>(driver.Run().Counts().failed),
              outOfTime ? " (ended by ENDURANCE_BENCH_SECONDS before all cycles were done)" : "");
  for (const Memory& m : memory)
    std::printf("after %7lld cycles: resident %6ld KiB, heap %6lld KiB, journal history %7zu records, run statistics "
                "%zu bytes\n",
                static_cast<long long>(m.cycles), m.residentKiB, m.heapKiB, m.historyRecords, m.statsBytes);
  // A machine loaded by other work may run out of time: that is a figure, not a fault.
  if (!outOfTime) {
    EXPECT_EQ(done, cycles);
  }
}

}  // namespace
