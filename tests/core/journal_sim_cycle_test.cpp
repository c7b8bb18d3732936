// The journal of whole automatic cycles on the simulated barrier, on the fake clock: the exact
// records, with their times, that the emulator's events and the cycle phases read from them give.
#include <fstream>
#include <sstream>

#include "fake_journal_clock.h"
#include "journal/journal.h"
#include "journal/journal_csv.h"
#include "journal/journal_stats.h"
#include "sim_cycle_fixture.h"

namespace {

// Both journal clocks follow the emulator's tick count.
class JournalOfCycle : public SimulatedCycle {
 protected:
  JournalOfCycle() : journalClock_(FakeJournalClock::FollowingMs(clock_)), journal_(JournalOptions{}, journalClock_) {
    events = &journal_;
  }

  // "ms kind line value source detail" for every record from the press on, the time counted from
  // the press; the records before it only by kind.
  std::vector<std::string> Lines(std::int64_t pressMs) {
    std::vector<std::string> out;
    for (const auto& r : journal_.History()) {
      EXPECT_EQ(r.wallUs - r.monoUs, FakeJournalClock::kWallAtMonotonicZeroUs);
      std::ostringstream line;
      if (r.monoUs >= pressMs * 1000) line << (r.monoUs / 1000 - pressMs) << ' ';
      line << RecordKindName(r.kind);
      if (r.line) line << ' ' << ModemLineName(*r.line);
      if (r.value) line << ' ' << *r.value;
      if (r.source) line << ' ' << ActorName(*r.source);
      if (!r.detail.empty()) line << ' ' << r.detail;
      out.push_back(line.str());
    }
    return out;
  }

  FakeJournalClock journalClock_;
  Journal journal_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST_F(JournalOfCycle, CycleWithACarThatPasses) {
  BarrierSimulationParams params;
  params.seed = 2024;
  StartOnSim(params);
  ASSERT_TRUE(RunUntil([&] { return view_.ColourOf(Indicator::Cts) == kInputOnColour; }, 60000));
  const std::int64_t pressAt = clock_.now;
  emulator_->ToggleRemote();
  ASSERT_TRUE(RunUntil([&] { return S().Cycle.AutomaticReleases() == 2 && port_->Device().Snapshot().Phase() == BarrierPhase::Closed; },
                       30000));
  emulator_->Shutdown();
  journal_.Close();
  EXPECT_EQ(Joined(Lines(pressAt)), Joined({
                                        "session_start barrier-emulator journal 1",
                                        "port_opened SIM",
                                        "output RTS 1",  // the start-up powers the beam sensor
                                        "input DSR 1",
                                        "0 input CTS 1",  // a car waits at the closed barrier
                                        "0 press DTR 1 operator",
                                        "0 cycle_opened 1",
                                        "1100 release DTR 0 automation",  // held over 1 s
                                        "3000 input CTS 0",  // fully open: the car drives in
                                        "3000 input DSR 0",
                                        "3000 car_in_beam 1",
                                        "3000 input DCD 1",
                                        "4500 input DSR 1",  // 1.5 s in the beam
                                        "4500 beam_clear 1",
                                        "6200 press DTR 1 automation",  // over 5 s after the release
                                        "6200 closing_press 1",
                                        "6300 input DCD 0",
                                        "7300 release DTR 0 automation",
                                        "9200 port_closed SIM",
                                        // The settle window cut short by the end: DCD went off
                                        // and stayed off so far.
                                        "9200 cycle_closed 1 finished",
                                        "9200 session_end",
                                    }));
  const JournalStats stats = ComputeStats(journal_.History());
  EXPECT_EQ(stats.cyclesRun, 1);
  EXPECT_EQ(stats.cyclesFinished, 1);
  EXPECT_EQ(stats.carsPassed, 1);
  EXPECT_EQ(stats.beamBroken.count, 1);
  EXPECT_DOUBLE_EQ(stats.beamBroken.medianMs, 1500);
  EXPECT_DOUBLE_EQ(stats.pressToDcd.medianMs, 3000);
}

TEST_F(JournalOfCycle, CycleWhoseBeamStaysBroken) {
  // A car comes 5.5 s after the start, once the barrier is open, and stays in the beam: the
  // automation never presses to close, and the session ends with the cycle abandoned.
  BarrierSimulationParams params;
  params.minCarIntervalMs = params.maxCarIntervalMs = 5500;
  params.beamDwellMs = 3'600'000;
  StartOnSim(params);
  const std::int64_t pressAt = clock_.now;
  emulator_->ToggleRemote();
  RunUntil([] { return false; }, 30000);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 1);
  emulator_->Shutdown();
  journal_.Close();
  EXPECT_EQ(Joined(Lines(pressAt)), Joined({
                                        "session_start barrier-emulator journal 1",
                                        "0 port_opened SIM",  // started at the press's time
                                        "0 output RTS 1",
                                        "0 input DSR 1",
                                        "0 press DTR 1 operator",
                                        "0 cycle_opened 1",
                                        "1100 release DTR 0 automation",
                                        "3000 input DCD 1",
                                        "5500 input DSR 0",
                                        "5500 car_in_beam 1",
                                        "11000 input CTS 1",  // the next car waits behind it
                                        "30000 port_closed SIM",
                                        "30000 cycle_abandoned 1 beam_broken",
                                        "30000 session_end",
                                    }));
  const JournalStats stats = ComputeStats(journal_.History());
  EXPECT_EQ(stats.cyclesRun, 1);
  EXPECT_EQ(stats.cyclesFinished, 0);
  EXPECT_EQ(stats.carsPassed, 0);
  EXPECT_EQ(stats.beamBroken.count, 0);
}

// The cable is pulled just before the closing press falls due, and the port has noticed (it is
// away) but its word has not reached the emulator when the tick comes. That press never reaches
// the barrier: it must not count, or the return would release it, the journal would call the cycle
// finished, and the barrier would stand open (DCD on) until the next cycle.
TEST_F(JournalOfCycle, APullJustBeforeTheClosingPressLeavesNoBarrierOpenAndNoFalseFinish) {
  BarrierSimulationParams params;
  params.minCarIntervalMs = params.maxCarIntervalMs = 3'600'000;  // no cars: the beam stays clear
  StartOnSim(params);
  const std::int64_t pressAt = clock_.now;
  emulator_->ToggleRemote();
  RunUntil([&] { return clock_.now >= pressAt + 6100; }, 10000);  // the closing press is due at 6.2 s
  port_->Pull();
  port_->NoticeLoss();
  Step();  // the tick of the closing press
  port_->ReportLoss();
  RunUntil([] { return false; }, 2000);
  ASSERT_TRUE(port_->PlugIn());
  RunUntil([] { return false; }, 20000);
  EXPECT_EQ(port_->Barrier().Phase(), BarrierPhase::Closed);
  EXPECT_EQ(port_->risingEdges, 2) << "the operator's press and one closing press";
  emulator_->Shutdown();  // the port goes with it
  journal_.Close();

  std::vector<std::string> cycle;
  for (const auto& line : Lines(pressAt)) {
    for (const char* kind : {" press", " release", " port_lost", " port_back", " cycle_", " closing_press", " input DCD"})
      if (line.find(kind) != std::string::npos) {
        cycle.push_back(line);
        break;
      }
  }
  EXPECT_EQ(Joined(cycle), Joined({
                               "0 press DTR 1 operator",
                               "0 cycle_opened 1",
                               "1100 release DTR 0 automation",
                               "3000 input DCD 1",
                               "6200 port_lost SIM",
                               "8200 port_back SIM",
                               "8200 input DCD 1",  // read on the return
                               "8300 press DTR 1 automation",
                               "8300 closing_press 1",
                               "8400 input DCD 0",
                               "9400 release DTR 0 automation",
                               "19400 cycle_closed 1 finished",  // DCD off over the settle window
                           }));
}

// An hour of the simulated barrier with the journal on disk: the operator starts a cycle every
// 30 s (switching DTR off first when the last cycle left it on). The counters from the files read
// back are those of the journal in memory, and every cycle is there.
TEST_F(SimulatedCycle, AnHourOfCyclesTheFilesAgreeWithTheJournal) {
  FakeJournalClock journalClock = FakeJournalClock::FollowingMs(clock_);
  JournalOptions options;
  options.directory = dir_ + "/journal";
  Journal journal(options, journalClock);
  events = &journal;
  BarrierSimulationParams params;
  params.seed = 99;
  StartOnSim(params);
  int presses = 0;
  for (int t = 0; t < 3600; t += 30) {
    if (S().Cycle.Requested()) emulator_->ToggleRemote();
    emulator_->ToggleRemote();
    ++presses;
    RunUntil([] { return false; }, 30000);
  }
  emulator_->Shutdown();
  journal.Close();

  std::vector<JournalRecord> fromFiles;
  for (const auto& path : JournalFiles::List(options.directory)) {
    std::ifstream in(path);
    for (auto& r : ReadJournalCsv(in)) fromFiles.push_back(std::move(r));
  }
  EXPECT_EQ(fromFiles, journal.History());
  const JournalStats stats = ComputeStats(fromFiles);
  EXPECT_EQ(stats, ComputeStats(journal.History()));
  EXPECT_EQ(stats.cyclesRun, presses);
  EXPECT_GE(stats.cyclesFinished, presses * 9 / 10);  // a car still in the beam may hold one up
  EXPECT_GE(stats.carsPassed, stats.cyclesFinished);
  EXPECT_NEAR(stats.pressToDcd.medianMs, 3000, 100);
  EXPECT_EQ(journal.LastWriteFailure(), "");
}

}  // namespace
