// Endurance runs on the simulated barrier, on the fake clock: the faults the barrier can be given
// and the verdicts the run reaches, and ten thousand cycles with faults at a fixed seed whose
// counts come out exactly the same every time, in memory that stays flat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "endurance/endurance_driver.h"
#include "endurance/endurance_report.h"
#include "heap_in_use.h"
#include "journal/journal.h"
#include "sim_cycle_fixture.h"
#include "tick_journal_clock.h"

namespace {


JournalOptions SmallHistory() {
  JournalOptions o;
  o.historyLimit = 4096;  // the journal keeps its bound: the run reads as it goes
  return o;
}

class EnduranceOnSim : public SimulatedCycle {
 protected:
  EnduranceOnSim() : journalClock_(clock_), journal_(SmallHistory(), journalClock_) { events = &journal_; }

  // Interval 1 s and period 1 s keep a cycle short; no cars unless the params bring them.
  void Begin(BarrierSimulationParams params, EnduranceOptions options) {
    StartOnSim(params, {"Check Period In Seconds=1", "Check Interval In Seconds=1"});
    options.periodMs = S().CheckPeriodSec * 1000;
    driver_ = std::make_unique<EnduranceDriver>(
        *emulator_, journal_, options,
        EnduranceDriver::Hooks{[this](const CycleMeasure& c) { failures_.push_back(c); },
                               [this](const CycleMeasure& c) {
                                 verdicts_ += std::string(CycleVerdictName(c.verdict)) + " ";
                                 rows_ += FormatEnduranceCsvRow(c).size();
                               },
                               [this] { over_ = true; }});
    driver_->Start();
  }

  void Tick() {
    clock_.now += 100;
    port_->Pump();
    checkTimer_.Fire();
    poster_.RunAll();
    driver_->Tick();
  }
  bool RunUntil(const std::function<bool()>& done, std::int64_t maxMs) {
    for (std::int64_t t = 0; t < maxMs; t += 100) {
      if (done()) return true;
      Tick();
    }
    return done();
  }

  TickJournalClock journalClock_;
  Journal journal_;
  std::unique_ptr<EnduranceDriver> driver_;
  std::vector<CycleMeasure> failures_;
  std::string verdicts_;
  std::size_t rows_ = 0;
  bool over_ = false;
};

BarrierSimulationParams Quiet(std::int64_t travelMs = 800) {
  BarrierSimulationParams p;
  p.seed = 7;
  p.travelMs = travelMs;
  p.minCarIntervalMs = p.maxCarIntervalMs = 1'000'000'000;
  return p;
}

EnduranceOptions Cycles(std::int64_t n) {
  EnduranceOptions o;
  o.cycles = n;
  o.pauseMs = 500;
  o.limitTimeoutMs = 3000;
  o.beamTimeoutMs = 5000;
  return o;
}

TEST_F(EnduranceOnSim, AGoodBarrierFinishesEveryCycleWithItsTravelTime) {
  Begin(Quiet(800), Cycles(3));
  ASSERT_TRUE(RunUntil([&] { return over_; }, 60000));
  EXPECT_EQ(verdicts_, "finished finished finished ");
  const EnduranceStats& stats = driver_->Stats();
  EXPECT_EQ(stats.open.Count(), 3);
  EXPECT_EQ(stats.open.Min(), 800);  // the press at a tick, the limit at the travel's end
  EXPECT_EQ(stats.open.Max(), 800);
  // The limit goes off as the boom starts down; the change reaches the handlers at this test's
  // next poll of the port, 100 ms after the closing press's tick.
  EXPECT_EQ(stats.close.Max(), 100);
  EXPECT_EQ(stats.beamWait.Max(), 0);
  EXPECT_EQ(driver_->StatusText(), "Endurance: 3/3 done, 0 failed; open 800 ms, close 100 ms");
  // Nothing pressed after the last cycle: 3 cycles, two presses each.
  EXPECT_EQ(port_->risingEdges, 6);
}

struct FaultCase {
  const char* name;
  void (*fault)(BarrierSimulationParams&);
  int cycles;
  const char* verdicts;
};

class EnduranceFaults : public EnduranceOnSim, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EnduranceFaults, VerdictsOfEachCycle) {
  BarrierSimulationParams p = Quiet();
  GetParam().fault(p);
  Begin(p, Cycles(GetParam().cycles));
  ASSERT_TRUE(RunUntil([&] { return over_; }, 300000));
  EXPECT_EQ(verdicts_, GetParam().verdicts);
  EXPECT_EQ(driver_->Run().Counts().done, GetParam().cycles);
  std::int64_t failed = 0;
  for (const auto& f : failures_) {
    EXPECT_GT(f.verdictSeq, f.startSeq) << "the failure's record follows the cycle's press";
    ++failed;
  }
  EXPECT_EQ(failed, driver_->Run().Counts().failed);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, EnduranceFaults,
    ::testing::Values(
        // DCD never changes: the run cannot tell a missed press from an unwired limit.
        FaultCase{"miss_all", [](BarrierSimulationParams& p) { p.missChance = 1; }, 2, "finished finished "},
        FaultCase{"stall_all", [](BarrierSimulationParams& p) { p.stallChance = 1; }, 2, "finished finished "},
        // Stuck on from the third press (the second cycle's opening): never left.
        FaultCase{"limit_stuck", [](BarrierSimulationParams& p) { p.limitStuckFromPress = 3; }, 3,
                  "finished limit_not_left limit_not_left "},
        // Half the presses missed at seed 7. A missed opening leaves the limit unreached and the
        // closing press opens the barrier instead, so the next opening press closes it: the run
        // sees the barrier out of step until another miss brings it back.
        FaultCase{"miss_half", [](BarrierSimulationParams& p) { p.missChance = 0.5; }, 8,
                  "limit_not_left limit_not_left limit_not_left finished finished limit_not_reached finished "
                  "limit_not_left "},
        // Half the openings stall at seed 7: the limit not reached, the closing press brings the
        // boom back down, the next cycle is sound again.
        FaultCase{"stall_half", [](BarrierSimulationParams& p) { p.stallChance = 0.5; }, 8,
                  "finished limit_not_reached limit_not_reached limit_not_reached finished finished finished "
                  "limit_not_reached "}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The beam stuck broken from the second press: the second cycle waits for it past the time-out
// and fails then; the run, stopped, ends that cycle as stopped.
TEST_F(EnduranceOnSim, ABeamStuckBrokenFailsWhenItsTimeOutPasses) {
  BarrierSimulationParams p = Quiet();
  p.beamStuckFromPress = 2;
  Begin(p, Cycles(3));
  ASSERT_TRUE(RunUntil([&] { return !failures_.empty(); }, 60000));
  EXPECT_EQ(verdicts_, "finished ");
  EXPECT_EQ(failures_[0].verdict, CycleVerdict::BeamNeverClear);
  EXPECT_EQ(failures_[0].number, 2);
  driver_->Stop("stopped by the operator");
  EXPECT_EQ(verdicts_, "finished stopped ");
  EXPECT_EQ(driver_->Run().Counts().done, 1);
  EXPECT_EQ(driver_->Run().Counts().failed, 0) << "the stopped cycle is not counted";
}

// The cable pulled just as the run presses: the press never reaches the line and the run says
// so; the port lost, the next cycle waits for its return and then runs as usual.
TEST_F(EnduranceOnSim, APressThatDoesNotReachTheLineAndAPortThatComesBack) {
  Begin(Quiet(), Cycles(2));
  bool pulled = false;
  port_->beforeRequest = [&] {
    if (!pulled) {
      pulled = true;
      port_->Pull();
    }
  };
  Tick();
  EXPECT_EQ(verdicts_, "press_not_sent ");
  port_->beforeRequest = nullptr;
  port_->NoticeLoss();
  port_->ReportLoss();
  for (int i = 0; i < 30; ++i) Tick();
  EXPECT_EQ(verdicts_, "press_not_sent ") << "no cycle while the port is away";
  ASSERT_TRUE(port_->PlugIn());
  ASSERT_TRUE(RunUntil([&] { return over_; }, 60000));
  EXPECT_EQ(verdicts_, "press_not_sent finished ");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].startSeq, 0u) << "no press record";
}

// A short run with a fault, its report written as the program writes it, and the report's numbers
// against the journal's own records: every failure's press and verdict are the journal's records,
// every open time is the time between the journal's press and its DCD on. With
// ENDURANCE_REPORT_DIR set the page and the table are left there (for a look in a browser).
TEST_F(EnduranceOnSim, TheReportsNumbersAreTheJournals) {
  BarrierSimulationParams p = Quiet(300);
  p.stallChance = 0.5;  // at seed 7: the first opening goes through, the second and third stall
  std::vector<CycleMeasure> ended;
  StartOnSim(p, {"Check Period In Seconds=0", "Check Interval In Seconds=1"});
  EnduranceOptions options = Cycles(3);
  options.periodMs = 0;
  std::string csv = std::string(kEnduranceCsvHeader) + "\n";
  driver_ = std::make_unique<EnduranceDriver>(*emulator_, journal_, options,
                                              EnduranceDriver::Hooks{nullptr,
                                                                     [&](const CycleMeasure& c) {
                                                                       ended.push_back(c);
                                                                       csv += FormatEnduranceCsvRow(c);
                                                                     },
                                                                     [&] { over_ = true; }});
  driver_->Start();
  ASSERT_TRUE(RunUntil([&] { return over_; }, 60000));
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended[0].verdict, CycleVerdict::Finished);
  EXPECT_EQ(ended[1].verdict, CycleVerdict::LimitNotReached);
  EXPECT_EQ(ended[2].verdict, CycleVerdict::LimitNotReached);

  const std::vector<JournalRecord> journal = journal_.History();
  auto record = [&](std::uint64_t seq) { return journal.at(seq - journal.front().seq); };
  for (const auto& c : ended) {
    SCOPED_TRACE(c.number);
    const JournalRecord press = record(c.startSeq);
    EXPECT_EQ(press.kind, RecordKind::Press);
    EXPECT_EQ(press.source, Actor::Operator);
    EXPECT_EQ(press.wallUs, c.startWallUs);
    std::optional<std::int64_t> openMs;
    for (std::uint64_t q = c.startSeq + 1; q <= journal.back().seq; ++q) {
      const JournalRecord r = record(q);
      if (r.kind == RecordKind::Press && r.source == Actor::Automation) break;  // the closing press
      if (r.kind == RecordKind::Input && r.line == ModemLine::Dcd && r.value == 1) {
        openMs = (r.monoUs - press.monoUs) / 1000;
        break;
      }
    }
    EXPECT_EQ(c.openMs, openMs);
    if (IsFailure(c.verdict)) {
      // Reached at the closing press, which is that record.
      const JournalRecord at = record(c.verdictSeq);
      EXPECT_EQ(at.kind, RecordKind::Press);
      EXPECT_EQ(at.source, Actor::Automation);
      EXPECT_EQ(at.wallUs, c.verdictWallUs);
    }
  }
  EXPECT_EQ(ended[0].openMs, 300);

  EnduranceReportData data = driver_->Report();
  data.csvFileName = "endurance.csv";
  const std::string page = FormatEnduranceHtml(data);
  EXPECT_NE(page.find("<td id=\"done\">3</td>"), std::string::npos);
  EXPECT_NE(page.find("<td id=\"failed\" class=\"fail\">2</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>" + std::to_string(ended[1].startSeq) + "</td><td>" +
                      std::to_string(ended[1].verdictSeq) + "</td></tr>"),
            std::string::npos);
  if (const char* dir = std::getenv("ENDURANCE_REPORT_DIR")) {
    std::ofstream(std::string(dir) + "/endurance.html", std::ios::binary) << page;
    std::ofstream(std::string(dir) + "/endurance.csv", std::ios::binary) << csv;
  }
}

// Ten thousand cycles with cars and faults at a fixed seed: the same counts every time, in
// seconds of real time (the settings file, saved at each change of the remote's request, kept in
// memory), and the memory the process holds does not grow with them: from the thousandth cycle
// to the last, by the allocator's own count, and by what the run says it keeps. The test keeps
// nothing per cycle itself: it counts the verdicts as they come and lets the fakes' notes go.
TEST_F(EnduranceOnSim, TenThousandCyclesWithFaultsAtAFixedSeed) {
  MemorySettingsStorage settings;
  settingsInMemory = &settings;
  BarrierSimulationParams p;
  p.seed = 7;
  p.travelMs = 800;
  p.missChance = 0.02;
  p.stallChance = 0.01;
  Begin(p, Cycles(10000));
  std::int64_t failuresSeen = 0;
  std::size_t heldAtThousand = 0, historyAtThousand = 0;
  std::optional<std::size_t> heapAtThousand;
  ASSERT_TRUE(RunUntil(
      [&] {
        failuresSeen += static_cast<std::int64_t>(failures_.size());
        failures_.clear();
        verdicts_.clear();
        ForgetWhatTheFakesNoted();
        if (driver_->Run().Counts().done == 1000 && heldAtThousand == 0) {
          heldAtThousand = driver_->Stats().HeldBytes();
          journal_.Read([&](const JournalHistory& h, const JournalSummary&) { historyAtThousand = h.Size(); });
          heapAtThousand = HeapInUseBytes();
        }
        return over_;
      },
      std::int64_t{10000} * 60000));
  const std::optional<std::size_t> heapAtEnd = HeapInUseBytes();
  const EnduranceCounts& c = driver_->Run().Counts();
  std::map<std::string, std::int64_t> byVerdict;
  for (int v = 0; v < kCycleVerdictCount; ++v)
    if (c.byVerdict[v]) byVerdict[CycleVerdictName(static_cast<CycleVerdict>(v))] = c.byVerdict[v];
  EXPECT_EQ(c.done, 10000);
  EXPECT_EQ(c.finished + c.failed, 10000);
  std::string counts;
  for (const auto& [name, n] : byVerdict) counts += name + "=" + std::to_string(n) + " ";
  // Half the cycles fail: after a missed press the remote and the barrier are out of step (every
  // opening press closes it) until another miss brings them back.
  EXPECT_EQ(counts, "finished=4760 limit_not_left=84 limit_not_reached=5156 ");
  EXPECT_EQ(failuresSeen, c.failed);
  // Saved at the start-up (RTS on), then twice a cycle, as the remote's request goes on (the run's
  // press) and off (the cycle's last release), never more.
  EXPECT_EQ(settings.replaces, 1 + 2 * 10000);

  // Flat: the statistics hold at the end about what they held at the thousandth cycle (within
  // the samples' and the value table's fixed bounds), and the journal stays within its bound.
  const std::size_t heldAtEnd = driver_->Stats().HeldBytes();
  EXPECT_GT(heldAtThousand, 0u);
  EXPECT_LE(heldAtEnd, 256u * 1024) << "bounded";
  EXPECT_LE(heldAtEnd, heldAtThousand + 64 * 1024) << "flat";
  EXPECT_LE(driver_->Stats().Samples().size(), EnduranceStats::kMaxSamples);
  EXPECT_LE(driver_->Stats().Failures().size(), EnduranceStats::kMaxFailuresListed);
  journal_.Read([&](const JournalHistory& h, const JournalSummary&) {
    EXPECT_LE(h.Size(), 4096u);
    EXPECT_EQ(historyAtThousand, h.Size());
    EXPECT_LT(h.Texts(), 16u);
  });
  // The whole process: 9,000 cycles later the heap holds less than 16 bytes a cycle more (a
  // record of every cycle kept anywhere would cost far more: a CSV row alone is about 100).
  if (heapAtThousand && heapAtEnd) {
    const auto grown = static_cast<std::int64_t>(*heapAtEnd) - static_cast<std::int64_t>(*heapAtThousand);
    EXPECT_LT(grown, 9000 * 16) << "heap " << *heapAtThousand << " bytes at cycle 1000, " << *heapAtEnd << " at the end";
  }
  EXPECT_GT(rows_, 10000u * 40) << "every cycle made a CSV row";
}

}  // namespace
