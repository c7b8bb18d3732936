// Thousands of cable pulls racing the automatic cycle, with the transmission on, on one simulated
// clock (nothing sleeps): pulls and plugs come in bursts at random intervals of 0 to 50 ms, a
// pull may land inside any request the emulator makes (between its look at the port and the
// request), and the port's word of a loss or a return reaches the emulator after a random delay
// in which the check timer may tick. The operator starts a cycle whenever the barrier stands
// closed, and now and then switches RTS off and on again. Seeded: a failure repeats.
//
// What must hold whatever the interleaving: no error box; every press in the journal is a rising
// edge of DTR at the barrier at that moment, and every rising edge made by a request is a press
// in the journal; every release in the journal reached the line; DTR is never left high longer
// than a hold; no cycle is called finished while the barrier stayed open; the settings saved at
// the end hold RTS as the journal last recorded it on the line, and DTR as the operator's request.
#include <algorithm>
#include <random>

#include "fake_journal_clock.h"
#include "journal/journal.h"
#include "sim_cycle_fixture.h"

namespace {

struct StressCase {
  std::uint32_t seed;
  int pairs;  // pull/plug pairs to make
};
void PrintTo(const StressCase& c, std::ostream* os) { *os << "seed " << c.seed; }

class CablePullStress : public SimulatedCycle, public ::testing::WithParamInterface<StressCase> {
 protected:
  CablePullStress() : journalClock_(FakeJournalClock::FollowingMs(clock_)), journal_(JournalOptions{}, journalClock_) {
    events = &journal_;
  }

  int Uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }
  std::int64_t Now() const { return clock_.now; }

  // The port's word reaches the UI thread when the event loop next runs: queued in order, so a
  // loss is always told before the return after it.
  void LayerWork() {
    if (port_->CablePulled() && !port_->LossNoticed()) {
      port_->NoticeLoss();  // the port's thread sees the hang-up and releases the device
      if (port_->LossNoticed()) poster_.Post([this] { port_->ReportLoss(); });
    }
    if (!port_->CablePulled() && port_->LossNoticed() && !reopenPosted_) {
      reopenPosted_ = true;
      poster_.Post([this] {
        reopenPosted_ = false;
        port_->ReopenIfBack();
      });
    }
    if (!port_->LossNoticed()) port_->Pump();
  }

  void OperatorMaybeActs() {
    if (S().PortAway) return;
    const CyclePhase phase = S().Cycle.Phase();
    const bool resting = phase == CyclePhase::Idle || phase == CyclePhase::Done;
    if (operatorActive_ && resting && Now() >= nextPressAt_ && port_->Barrier().Phase() == BarrierPhase::Closed) {
      // At rest the button is released, for the operator too: one click presses.
      emulator_->RunUiHandler([&] { emulator_->ToggleRemote(); });
      nextPressAt_ = Now() + Uniform(500, 4000);
    }
    if (operatorActive_ && Chance(1) && Chance(5)) {  // RTS off and on again, a moment apart
      emulator_->RunUiHandler([&] { emulator_->ToggleRts(); });
      rtsBackAt_ = Now() + Uniform(10, 400);
    }
    if (rtsBackAt_ >= 0 && Now() >= rtsBackAt_) {
      if (!S().RtsOn) emulator_->RunUiHandler([&] { emulator_->ToggleRts(); });
      rtsBackAt_ = -1;
    }
  }

  // Runs the clock to `until`, in steps of 1 to 5 ms, with everything due at each step.
  void RunTo(std::int64_t until, bool pulling) {
    while (Now() < until) {
      clock_.now = static_cast<std::uint32_t>(std::min<std::int64_t>(until, Now() + Uniform(1, 5)));
      if (pulling && Now() >= nextCableChange_ && pairs_ < GetParam().pairs) {
        if (port_->CablePulled()) {
          port_->PlugCable();
          ++pairs_;
        } else {
          port_->Pull();
        }
        nextCableChange_ = Now() + Uniform(0, 50);
      }
      LayerWork();
      if (Now() >= nextTick_) {
        nextTick_ += 100;
        // A tick while the port is away and the emulator has not been told, or while the cable
        // is out and the port has not noticed: the two windows a request can fall into.
        if (checkTimer_.running && S().Cycle.HasWork() && port_->CablePulled() && !S().PortAway) ++ticksInAWindow_;
        checkTimer_.Fire();
      }
      if (Now() >= nextTransmit_) {
        nextTransmit_ += 1000;
        timers_.FireAll();
      }
      if (Chance(50)) poster_.RunAll();  // or the word waits for a later turn of the loop
      OperatorMaybeActs();
    }
  }

  FakeJournalClock journalClock_;
  Journal journal_;
  std::mt19937 random_;
  std::int64_t nextTick_ = 0, nextTransmit_ = 0, nextCableChange_ = 0, nextPressAt_ = 0, rtsBackAt_ = -1;
  int pairs_ = 0;
  int requestsPulled_ = 0;   // pulls that landed inside a request of the emulator's
  int ticksInAWindow_ = 0;  // cycle ticks that came while a loss was not yet told
  bool reopenPosted_ = false;
  bool operatorActive_ = true;
};

TEST_P(CablePullStress, TheJournalTheLinesAndTheSettingsAgreeWhateverThePullsHit) {
  random_.seed(GetParam().seed);
  BarrierSimulationParams params;
  params.seed = GetParam().seed;
  StartOnSim(params);
  nextTick_ = Now() + 100;  // the check timer's grid (it runs from the start-up)
  nextTransmit_ = Now() + 1000;
  emulator_->ToggleTransmission();
  ASSERT_TRUE(S().TxOn);
  // A pull may land inside any request while a burst goes on.
  bool burst = false;
  port_->beforeRequest = [&] {
    if (burst && !port_->CablePulled() && pairs_ < GetParam().pairs && Chance(10)) {
      port_->Pull();
      ++requestsPulled_;
    }
  };

  while (pairs_ < GetParam().pairs) {
    burst = true;
    nextCableChange_ = Now();
    RunTo(Now() + Uniform(20, 2000), true);  // a burst of pulls and plugs
    burst = false;
    if (port_->CablePulled()) {
      port_->PlugCable();
      ++pairs_;
    }
    RunTo(Now() + Uniform(500, 12000), false);  // quiet: the cycle goes on
  }
  // Everything settles: the port back, the last cycle run to its end.
  operatorActive_ = false;
  RunTo(Now() + 30000, false);
  poster_.RunAll();
  ASSERT_FALSE(S().PortAway);
  ASSERT_FALSE(S().Cycle.HasWork() && S().Cycle.Phase() != CyclePhase::WaitingToClose);

  // No box: every failure here was a loss overtaking a request.
  EXPECT_TRUE(prompts_.errors.empty()) << prompts_.errors.front();

  const std::vector<JournalRecord> records = journal_.History();
  std::vector<std::int64_t> pressTimes, releaseTimes;
  int finished = 0, leftOpen = 0, lost = 0;
  std::optional<std::int64_t> lastRts, lastDtr;
  for (const auto& r : records) {
    const std::int64_t ms = r.monoUs / 1000;
    switch (r.kind) {
      case RecordKind::Press:
        pressTimes.push_back(ms);
        lastDtr = 1;
        break;
      case RecordKind::Release:
        releaseTimes.push_back(ms);
        lastDtr = 0;
        break;
      case RecordKind::Output:
        if (r.line == ModemLine::Rts) lastRts = r.value;
        break;
      case RecordKind::CycleClosed:
        ++finished;
        break;
      case RecordKind::CycleAbandoned:
        leftOpen += r.detail == "left_open";
        break;
      case RecordKind::PortLost:
        ++lost;
        break;
      case RecordKind::Error:
        ADD_FAILURE() << "error journalled at " << ms << ": " << r.detail;
        break;
      default:
        break;
    }
  }
  // Every press is a rising edge at the barrier, and every rising edge a press.
  EXPECT_EQ(pressTimes, port_->presses);
  // Every release reached the line at that moment.
  std::vector<std::int64_t> lineOffTimes;
  for (const auto& line : port_->dtrLog)
    if (!line.on) lineOffTimes.push_back(line.atMs);
  for (std::int64_t t : releaseTimes)
    EXPECT_TRUE(std::find(lineOffTimes.begin(), lineOffTimes.end(), t) != lineOffTimes.end()) << "release at " << t;
  // DTR is never held longer than a hold: more than the 1 s interval, at most one 100 ms tick
  // more, and a write's few milliseconds on the wire in between.
  std::int64_t highSince = -1;
  for (const auto& line : port_->dtrAtTheBarrier) {
    if (line.on) {
      highSince = line.atMs;
    } else if (highSince >= 0) {
      EXPECT_LE(line.atMs - highSince, 1100 + 50) << "DTR high from " << highSince;
      highSince = -1;
    }
  }
  EXPECT_EQ(highSince, -1) << "DTR left high";
  EXPECT_EQ(lastDtr, std::optional<std::int64_t>(0));
  // The cycles ran, and none ended with the barrier standing open.
  EXPECT_EQ(leftOpen, 0);
  EXPECT_GE(finished, 10);
  EXPECT_GE(lost, GetParam().pairs / 20) << "the pulls reached the emulator";
  EXPECT_GE(requestsPulled_, GetParam().pairs / 100) << "pulls inside requests";
  EXPECT_GE(ticksInAWindow_, GetParam().pairs / 100) << "ticks before the loss was told";
  EXPECT_EQ(port_->Barrier().Phase(), BarrierPhase::Closed);

  // The settings saved at the end: RTS as last put on the line, DTR as the operator's request
  // for a cycle (off once the last cycle has ended).
  const bool requested = S().Cycle.Requested();
  EXPECT_EQ(requested, S().Cycle.Phase() == CyclePhase::WaitingToClose);
  emulator_->Shutdown();
  journal_.Close();
  const std::string saved = ReadSettingsBytes();
  ASSERT_TRUE(lastRts.has_value());
  EXPECT_NE(saved.find("RTS=" + std::to_string(*lastRts) + "\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find(std::string("DTR=") + (requested ? "1" : "0") + "\r\n"), std::string::npos) << saved;
  RecordProperty("pull_plug_pairs", pairs_);
  RecordProperty("losses_reported", lost);
  RecordProperty("cycles_finished", finished);
  RecordProperty("requests_pulled", requestsPulled_);
  RecordProperty("ticks_in_a_window", ticksInAWindow_);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CablePullStress,
                         ::testing::Values(StressCase{1, 5000}, StressCase{20261213, 5000}, StressCase{77, 5000}),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

}  // namespace
