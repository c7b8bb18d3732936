#include "emulator/barrier_cycle.h"

#include <initializer_list>

namespace {

using P = CyclePhase;
using L = RemoteLine;

// The 32-bit product of the settings value, as a signed threshold.
std::int32_t SecondsToMs(std::int32_t seconds) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) * 1000u);
}

// Elapsed milliseconds across a wrap of the tick count: the 32-bit difference, signed.
std::int32_t Since(std::uint32_t now, std::uint32_t then) { return static_cast<std::int32_t>(now - then); }

constexpr CycleState kIdle{P::Idle, false};
constexpr CycleState kOpening{P::OpeningPress, true};
constexpr CycleState kWaiting{P::WaitingToClose, true};
constexpr CycleState kWaitingUnasked{P::WaitingToClose, false};  // the request switched off while waiting
constexpr CycleState kClosing{P::ClosingPress, true};
constexpr CycleState kClosingUnasked{P::ClosingPress, false};
constexpr CycleState kDone{P::Done, false};

struct Row {
  CycleState from;
  // Columns in the order of CycleEvent: operator click, automatic release, closing press, port
  // lost, port back.
  CycleMove moves[kCycleEventCount];
};

constexpr CycleMove Stay(CycleState s) { return CycleMove{L::Nothing, s}; }

// Every state a cycle can be in, against every event.
constexpr Row kRules[] = {
    {kIdle, {{L::Press, kOpening}, Stay(kIdle), Stay(kIdle), Stay(kIdle), Stay(kIdle)}},
    {kOpening,
     {{L::Release, kIdle}, {L::Release, kWaiting}, Stay(kOpening), Stay(kOpening), {L::Release, kWaiting}}},
    {kWaiting, {Stay(kWaitingUnasked), Stay(kWaiting), {L::Press, kClosing}, Stay(kWaiting), Stay(kWaiting)}},
    {kWaitingUnasked,
     {{L::Press, kOpening}, Stay(kWaitingUnasked), {L::Press, kClosingUnasked}, Stay(kWaitingUnasked),
      Stay(kWaitingUnasked)}},
    {kClosing, {{L::Release, kIdle}, {L::Release, kDone}, Stay(kClosing), Stay(kClosing), {L::Release, kDone}}},
    {kClosingUnasked,
     {{L::Release, kIdle}, {L::Release, kDone}, Stay(kClosingUnasked), Stay(kClosingUnasked), {L::Release, kDone}}},
    {kDone, {{L::Press, kOpening}, Stay(kDone), Stay(kDone), Stay(kDone), Stay(kDone)}},
};

// A state no move leads to (a request that cannot go with its phase) is read as the one that can.
CycleState Reachable(CycleState s) {
  if (s.phase == P::Idle || s.phase == P::Done) s.requested = false;
  if (s.phase == P::OpeningPress) s.requested = true;
  return s;
}

}  // namespace

CycleMove MoveFor(CycleState state, CycleEvent event) {
  const CycleState from = Reachable(state);
  for (const Row& row : kRules)
    if (row.from == from) return row.moves[static_cast<int>(event)];
  return Stay(from);
}

CycleState StateAfterSeen(CycleState state, CycleEvent event, RemoteLine seen) {
  for (bool requested : {state.requested, !state.requested}) {
    const CycleMove move = MoveFor(CycleState{state.phase, requested}, event);
    if (move.line == seen) return move.next;
  }
  return state;
}

const char* CyclePhaseName(CyclePhase phase) {
  switch (phase) {
    case P::Idle:
      return "idle";
    case P::OpeningPress:
      return "opening_press";
    case P::WaitingToClose:
      return "waiting_to_close";
    case P::ClosingPress:
      return "closing_press";
    case P::Done:
      return "done";
  }
  return "?";
}

CycleStep BarrierCycle::DueStep(std::uint32_t now, bool beamClear, const CycleTimings& timings) const {
  // Both comparisons are strict: a step comes at the first tick at which more than its time has
  // passed.
  if (RemoteHeld() && Since(now, pressTick_) > SecondsToMs(timings.intervalSec)) return CycleStep::Release;
  if (state_.phase == P::WaitingToClose && beamClear && Since(now, releaseTick_) > SecondsToMs(timings.periodSec))
    return CycleStep::ClosingPress;
  return CycleStep::None;
}

bool BarrierCycle::HasWork() const { return RemoteHeld() || state_.phase == P::WaitingToClose; }

void BarrierCycle::Apply(CycleEvent event, std::uint32_t tick) {
  const CycleMove move = MoveFor(state_, event);
  state_ = move.next;
  switch (move.line) {
    case L::Press:
      barrierOpen_ = !barrierOpen_;
      pressTick_ = tick;
      if (event == CycleEvent::OperatorClick) releases_ = 0;  // a new cycle
      break;
    case L::Release:
      if (event != CycleEvent::OperatorClick) {
        ++releases_;
        releaseTick_ = tick;
      }
      break;
    case L::Nothing:
      break;
  }
}
