// The cycle's phases and steps on their own: every phase against every event, what each phase
// leaves to time, and when a step falls due.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "emulator/cycle_phase.h"

// Phases show by name in failure messages (found beside the enum by argument lookup).
void PrintTo(CyclePhase phase, std::ostream* os) { *os << CyclePhaseName(phase); }

namespace {

using P = CyclePhase;
using E = CycleEvent;

// A cycle brought into `phase` by the steps that lead there, the last at tick 1000.
BarrierCycle CycleIn(CyclePhase phase) {
  BarrierCycle cycle;
  switch (phase) {
    case P::Idle:
      break;
    case P::OpeningPress:
      cycle.OperatorPressed(1000);
      break;
    case P::WaitingToClose:
      cycle.OperatorPressed(0);
      cycle.Released(1000);
      break;
    case P::ClosingPress:
      cycle.OperatorPressed(0);
      cycle.Released(500);
      cycle.ClosingPressed(1000);
      break;
    case P::Done:
      cycle.OperatorPressed(0);
      cycle.Released(200);
      cycle.ClosingPressed(500);
      cycle.Released(1000);
      break;
  }
  EXPECT_EQ(cycle.Phase(), phase);
  return cycle;
}

void Apply(BarrierCycle& cycle, CycleEvent event, std::uint32_t tick) {
  switch (event) {
    case E::OperatorPress:
      return cycle.OperatorPressed(tick);
    case E::OperatorRelease:
      return cycle.OperatorReleased();
    case E::AutomaticRelease:
      return cycle.Released(tick);
    case E::ClosingPress:
      return cycle.ClosingPressed(tick);
  }
}

constexpr std::array<CyclePhase, kCyclePhaseCount> kPhases = {P::Idle, P::OpeningPress, P::WaitingToClose,
                                                              P::ClosingPress, P::Done};
constexpr std::array<CycleEvent, kCycleEventCount> kEvents = {E::OperatorPress, E::OperatorRelease,
                                                              E::AutomaticRelease, E::ClosingPress};

// Rows: the phase before; columns: the events in the order of kEvents.
constexpr CyclePhase kNext[kCyclePhaseCount][kCycleEventCount] = {
    //                 operator press   operator release  automatic release  closing press
    /* idle         */ {P::OpeningPress, P::Idle, P::Idle, P::Idle},
    /* opening      */ {P::OpeningPress, P::Idle, P::WaitingToClose, P::OpeningPress},
    /* waiting      */ {P::OpeningPress, P::WaitingToClose, P::WaitingToClose, P::ClosingPress},
    /* closing      */ {P::OpeningPress, P::Idle, P::Done, P::ClosingPress},
    /* done         */ {P::OpeningPress, P::Done, P::Done, P::Done},
};

TEST(CyclePhaseTable, EveryPhaseAgainstEveryEvent) {
  for (std::size_t p = 0; p < kPhases.size(); ++p) {
    for (std::size_t e = 0; e < kEvents.size(); ++e) {
      SCOPED_TRACE(testing::Message() << CyclePhaseName(kPhases[p]) << " + event " << e);
      EXPECT_EQ(PhaseAfter(kPhases[p], kEvents[e]), kNext[p][e]);
      // The cycle object moves exactly as the table says.
      BarrierCycle cycle = CycleIn(kPhases[p]);
      Apply(cycle, kEvents[e], 5000);
      EXPECT_EQ(cycle.Phase(), kNext[p][e]);
    }
  }
}

TEST(CyclePhaseTable, WorkIsLeftExactlyWhileAReleaseOrAClosingPressIsToCome) {
  const std::vector<std::pair<CyclePhase, bool>> expected = {
      {P::Idle, false}, {P::OpeningPress, true}, {P::WaitingToClose, true}, {P::ClosingPress, true}, {P::Done, false}};
  for (const auto& [phase, work] : expected) {
    SCOPED_TRACE(CyclePhaseName(phase));
    EXPECT_EQ(CycleIn(phase).HasWork(), work);
    EXPECT_EQ(CycleIn(phase).RemoteHeld(), phase == P::OpeningPress || phase == P::ClosingPress);
  }
}

// Whatever the tick, the beam or the timings: a phase without work has no step due, and a phase
// never has a step due that does not belong to it.
TEST(CyclePhaseTable, OnlyTheStepOfThePhaseCanFallDue) {
  for (CyclePhase phase : kPhases) {
    for (std::uint32_t now : {0u, 999u, 1000u, 1001u, 100000u, 0x80000000u}) {
      for (bool beam : {false, true}) {
        for (CycleTimings timings : {CycleTimings{1, 5}, CycleTimings{0, 0}, CycleTimings{-1, -1}}) {
          const CycleStep step = CycleIn(phase).DueStep(now, beam, timings);
          if (step == CycleStep::Release) {
            EXPECT_TRUE(phase == P::OpeningPress || phase == P::ClosingPress);
          }
          if (step == CycleStep::ClosingPress) {
            EXPECT_EQ(phase, P::WaitingToClose);
          }
          if (!CycleIn(phase).HasWork()) {
            EXPECT_EQ(step, CycleStep::None);
          }
        }
      }
    }
  }
}

struct DueCase {
  const char* name;
  CyclePhase phase;  // its last step at tick 1000
  std::uint32_t now;
  bool beamClear;
  CycleTimings timings;
  CycleStep step;
};
void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class CycleDueStep : public ::testing::TestWithParam<DueCase> {};

TEST_P(CycleDueStep, ComesAtTheFirstTickPastItsTime) {
  const DueCase& c = GetParam();
  EXPECT_EQ(CycleIn(c.phase).DueStep(c.now, c.beamClear, c.timings), c.step);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleDueStep,
    ::testing::Values(
        DueCase{"opening_held_exactly_the_interval", P::OpeningPress, 2000, true, {1, 5}, CycleStep::None},
        DueCase{"opening_held_past_the_interval", P::OpeningPress, 2001, false, {1, 5}, CycleStep::Release},
        DueCase{"closing_held_past_the_interval", P::ClosingPress, 2001, true, {1, 5}, CycleStep::Release},
        DueCase{"zero_interval_same_tick", P::OpeningPress, 1000, true, {0, 5}, CycleStep::None},
        DueCase{"zero_interval_next_tick", P::OpeningPress, 1001, true, {0, 5}, CycleStep::Release},
        DueCase{"waiting_exactly_the_period", P::WaitingToClose, 6000, true, {1, 5}, CycleStep::None},
        DueCase{"waiting_past_the_period", P::WaitingToClose, 6001, true, {1, 5}, CycleStep::ClosingPress},
        DueCase{"waiting_past_the_period_beam_broken", P::WaitingToClose, 60000, false, {1, 5}, CycleStep::None},
        DueCase{"negative_period_at_the_release", P::WaitingToClose, 1000, true, {1, -1}, CycleStep::ClosingPress},
        DueCase{"done_never", P::Done, 0xFFFFFFFFu, true, {-1, -1}, CycleStep::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarrierCycle, TimesAcrossTheWrapOfTheTickCount) {
  BarrierCycle cycle;
  cycle.OperatorPressed(0xFFFFFFFFu - 999u);  // 1000 ms before the wrap
  EXPECT_EQ(cycle.DueStep(0, true, {1, 5}), CycleStep::None);
  EXPECT_EQ(cycle.DueStep(1, true, {1, 5}), CycleStep::Release);
}

TEST(BarrierCycle, TheWholeCycleCountsItsReleasesAndKeepsItsTicks) {
  BarrierCycle cycle;
  EXPECT_EQ(cycle.AutomaticReleases(), 0);
  cycle.OperatorPressed(100);
  EXPECT_EQ(cycle.PressTick(), 100u);
  cycle.Released(1200);
  EXPECT_EQ(cycle.AutomaticReleases(), 1);
  EXPECT_EQ(cycle.ReleaseTick(), 1200u);
  EXPECT_EQ(cycle.PressTick(), 100u);  // a release leaves the press's tick
  cycle.ClosingPressed(6300);
  cycle.Released(7400);
  EXPECT_EQ(cycle.Phase(), P::Done);
  EXPECT_EQ(cycle.AutomaticReleases(), 2);
  cycle.OperatorReleased();  // switching DTR off after a cycle keeps it done
  EXPECT_EQ(cycle.AutomaticReleases(), 2);
  cycle.OperatorPressed(9000);
  EXPECT_EQ(cycle.AutomaticReleases(), 0);
  EXPECT_EQ(cycle.Phase(), P::OpeningPress);
}

TEST(BarrierCycle, StepsThatDoNotBelongToThePhaseChangeNothing) {
  BarrierCycle cycle = CycleIn(P::Done);
  const std::uint32_t press = cycle.PressTick(), release = cycle.ReleaseTick();
  cycle.Released(99999);
  cycle.ClosingPressed(99999);
  EXPECT_EQ(cycle.Phase(), P::Done);
  EXPECT_EQ(cycle.AutomaticReleases(), 2);
  EXPECT_EQ(cycle.PressTick(), press);
  EXPECT_EQ(cycle.ReleaseTick(), release);
}

}  // namespace
