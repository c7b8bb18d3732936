// The cycle's rule on its own: every state a cycle can be in against every event (one test per
// state), what each phase leaves to time, and when a step falls due.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "emulator/barrier_cycle.h"

// Phases show by name in failure messages (found beside the enum by argument lookup).
void PrintTo(CyclePhase phase, std::ostream* os) { *os << CyclePhaseName(phase); }

namespace {

using P = CyclePhase;
using E = CycleEvent;
using L = RemoteLine;

// A cycle brought into `state` by the events that lead there, the last at tick 1000.
BarrierCycle CycleIn(CycleState state) {
  BarrierCycle cycle;
  std::vector<E> path;
  switch (state.phase) {
    case P::Idle:
      break;
    case P::OpeningPress:
      path = {E::OperatorClick};
      break;
    case P::WaitingToClose:
      path = {E::OperatorClick, E::AutomaticRelease};
      break;
    case P::ClosingPress:
      path = {E::OperatorClick, E::AutomaticRelease, E::ClosingPress};
      break;
    case P::Done:
      path = {E::OperatorClick, E::AutomaticRelease, E::ClosingPress, E::AutomaticRelease};
      break;
  }
  // The request switched off while waiting: a click then.
  if (!state.requested && (state.phase == P::WaitingToClose || state.phase == P::ClosingPress))
    path.insert(path.begin() + 2, E::OperatorClick);
  std::uint32_t tick = 1000 - 100 * static_cast<std::uint32_t>(path.size());
  for (E e : path) cycle.Apply(e, tick += 100);
  EXPECT_EQ(cycle.Phase(), state.phase);
  EXPECT_EQ(cycle.Requested(), state.requested);
  return cycle;
}
BarrierCycle CycleIn(CyclePhase phase) { return CycleIn(CycleState{phase, phase == P::OpeningPress || phase == P::WaitingToClose || phase == P::ClosingPress}); }

// What each event should do: the line it sends, the phase and request after it.
struct Cell {
  L line;
  P phase;
  bool requested;
};
struct RuleRow {
  const char* name;
  CycleState from;
  // In the order of CycleEvent: operator click, automatic release, closing press, port lost, port back.
  std::array<Cell, kCycleEventCount> cells;
};
void PrintTo(const RuleRow& r, std::ostream* os) { *os << r.name; }

constexpr std::array<E, kCycleEventCount> kEvents = {E::OperatorClick, E::AutomaticRelease, E::ClosingPress,
                                                     E::PortLost, E::PortBack};
const char* const kEventNames[] = {"operator click", "automatic release", "closing press", "port lost", "port back"};

class CycleRule : public ::testing::TestWithParam<RuleRow> {};

// Each event from the row's state: the line it sends, the state it leads to, and the barrier (each
// press that goes out turns it over; nothing else moves it).
TEST_P(CycleRule, EveryEventFromThisState) {
  const RuleRow& row = GetParam();
  for (std::size_t e = 0; e < kEvents.size(); ++e) {
    SCOPED_TRACE(kEventNames[e]);
    const Cell& want = row.cells[e];
    const CycleMove move = MoveFor(row.from, kEvents[e]);
    EXPECT_EQ(move.line, want.line);
    EXPECT_EQ(move.next.phase, want.phase);
    EXPECT_EQ(move.next.requested, want.requested);
    // The cycle object moves exactly so.
    BarrierCycle cycle = CycleIn(row.from);
    const bool barrierBefore = cycle.BarrierOpen();
    EXPECT_EQ(cycle.LineFor(kEvents[e]), want.line);
    cycle.Apply(kEvents[e], 5000);
    EXPECT_EQ(cycle.Phase(), want.phase);
    EXPECT_EQ(cycle.Requested(), want.requested);
    EXPECT_EQ(cycle.BarrierOpen(), want.line == L::Press ? !barrierBefore : barrierBefore);
    if (want.line == L::Press) {
      EXPECT_EQ(cycle.PressTick(), 5000u);
    }
    // The journal, seeing only the line, follows to the same phase.
    if (want.line != L::Nothing) {
      EXPECT_EQ(StateAfterSeen(row.from, kEvents[e], want.line).phase, want.phase);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, CycleRule,
    ::testing::Values(
        //                                         click                                automatic release                    closing press                            port lost                         port back
        RuleRow{"idle", {P::Idle, false}, {{{L::Press, P::OpeningPress, true}, {L::Nothing, P::Idle, false}, {L::Nothing, P::Idle, false}, {L::Nothing, P::Idle, false}, {L::Nothing, P::Idle, false}}}},
        RuleRow{"opening_press", {P::OpeningPress, true}, {{{L::Release, P::Idle, false}, {L::Release, P::WaitingToClose, true}, {L::Nothing, P::OpeningPress, true}, {L::Nothing, P::OpeningPress, true}, {L::Release, P::WaitingToClose, true}}}},
        // The barrier stands open: a click only switches the request off; the closing press follows.
        RuleRow{"waiting_to_close", {P::WaitingToClose, true}, {{{L::Nothing, P::WaitingToClose, false}, {L::Nothing, P::WaitingToClose, true}, {L::Press, P::ClosingPress, true}, {L::Nothing, P::WaitingToClose, true}, {L::Nothing, P::WaitingToClose, true}}}},
        RuleRow{"waiting_to_close_unasked", {P::WaitingToClose, false}, {{{L::Press, P::OpeningPress, true}, {L::Nothing, P::WaitingToClose, false}, {L::Press, P::ClosingPress, false}, {L::Nothing, P::WaitingToClose, false}, {L::Nothing, P::WaitingToClose, false}}}},
        RuleRow{"closing_press", {P::ClosingPress, true}, {{{L::Release, P::Idle, false}, {L::Release, P::Done, false}, {L::Nothing, P::ClosingPress, true}, {L::Nothing, P::ClosingPress, true}, {L::Release, P::Done, false}}}},
        RuleRow{"closing_press_unasked", {P::ClosingPress, false}, {{{L::Release, P::Idle, false}, {L::Release, P::Done, false}, {L::Nothing, P::ClosingPress, false}, {L::Nothing, P::ClosingPress, false}, {L::Release, P::Done, false}}}},
        RuleRow{"done", {P::Done, false}, {{{L::Press, P::OpeningPress, true}, {L::Nothing, P::Done, false}, {L::Nothing, P::Done, false}, {L::Nothing, P::Done, false}, {L::Nothing, P::Done, false}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CycleRuleLine, AClickThatOnlySwitchedTheRequestIsInferredFromTheNextPressSeen) {
  // The journal holds "waiting, requested"; an unseen click switched the request off, and the
  // operator's next click pressed: the line shows a press, which is a new cycle.
  EXPECT_EQ(StateAfterSeen({P::WaitingToClose, true}, E::OperatorClick, L::Press), (CycleState{P::OpeningPress, true}));
  EXPECT_EQ(StateAfterSeen({P::WaitingToClose, true}, E::ClosingPress, L::Press), (CycleState{P::ClosingPress, true}));
}

TEST(CycleRuleBarrier, ThePicturesFollowThePressesThatWentOut) {
  BarrierCycle cycle;
  EXPECT_FALSE(cycle.BarrierOpen());
  cycle.Apply(E::OperatorClick, 0);  // opening press
  EXPECT_TRUE(cycle.BarrierOpen());
  cycle.Apply(E::AutomaticRelease, 1100);
  cycle.Apply(E::OperatorClick, 2000);  // request off, nothing sent
  EXPECT_TRUE(cycle.BarrierOpen()) << "the barrier still stands open";
  cycle.Apply(E::ClosingPress, 6200);
  EXPECT_FALSE(cycle.BarrierOpen());
  cycle.Apply(E::AutomaticRelease, 7300);
  EXPECT_EQ(cycle.Phase(), P::Done);
  EXPECT_FALSE(cycle.Requested());
  // A click during the opening press releases: the barrier it opened stays open.
  cycle.Apply(E::OperatorClick, 9000);
  cycle.Apply(E::OperatorClick, 9500);
  EXPECT_EQ(cycle.Phase(), P::Idle);
  EXPECT_TRUE(cycle.BarrierOpen());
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

constexpr std::array<CyclePhase, kCyclePhaseCount> kPhases = {P::Idle, P::OpeningPress, P::WaitingToClose,
                                                              P::ClosingPress, P::Done};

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
  cycle.Apply(E::OperatorClick, 0xFFFFFFFFu - 999u);  // 1000 ms before the wrap
  EXPECT_EQ(cycle.DueStep(0, true, {1, 5}), CycleStep::None);
  EXPECT_EQ(cycle.DueStep(1, true, {1, 5}), CycleStep::Release);
}

TEST(BarrierCycle, TheWholeCycleCountsItsReleasesAndKeepsItsTicks) {
  BarrierCycle cycle;
  EXPECT_EQ(cycle.AutomaticReleases(), 0);
  cycle.Apply(E::OperatorClick, 100);
  EXPECT_EQ(cycle.PressTick(), 100u);
  cycle.Apply(E::AutomaticRelease, 1200);
  EXPECT_EQ(cycle.AutomaticReleases(), 1);
  EXPECT_EQ(cycle.ReleaseTick(), 1200u);
  EXPECT_EQ(cycle.PressTick(), 100u);  // a release leaves the press's tick
  cycle.Apply(E::ClosingPress, 6300);
  cycle.Apply(E::AutomaticRelease, 7400);
  EXPECT_EQ(cycle.Phase(), P::Done);
  EXPECT_EQ(cycle.AutomaticReleases(), 2);
  cycle.Apply(E::OperatorClick, 9000);
  EXPECT_EQ(cycle.AutomaticReleases(), 0);
  EXPECT_EQ(cycle.Phase(), P::OpeningPress);
}

TEST(BarrierCycle, StepsThatDoNotBelongToThePhaseChangeNothing) {
  BarrierCycle cycle = CycleIn(P::Done);
  const std::uint32_t press = cycle.PressTick(), release = cycle.ReleaseTick();
  cycle.Apply(E::AutomaticRelease, 99999);
  cycle.Apply(E::ClosingPress, 99999);
  cycle.Apply(E::PortBack, 99999);
  EXPECT_EQ(cycle.Phase(), P::Done);
  EXPECT_EQ(cycle.AutomaticReleases(), 2);
  EXPECT_EQ(cycle.PressTick(), press);
  EXPECT_EQ(cycle.ReleaseTick(), release);
}

}  // namespace
