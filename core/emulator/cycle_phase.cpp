#include "emulator/cycle_phase.h"

namespace {

// The 32-bit product of the settings value, as a signed threshold.
std::int32_t SecondsToMs(std::int32_t seconds) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) * 1000u);
}

// Elapsed milliseconds across a wrap of the tick count: the 32-bit difference, signed.
std::int32_t Since(std::uint32_t now, std::uint32_t then) { return static_cast<std::int32_t>(now - then); }

}  // namespace

CyclePhase PhaseAfter(CyclePhase phase, CycleEvent event) {
  switch (event) {
    case CycleEvent::OperatorPress:
      return CyclePhase::OpeningPress;
    case CycleEvent::OperatorRelease:
      // A held press ends the cycle where it stands; waiting to close goes on waiting.
      return phase == CyclePhase::OpeningPress || phase == CyclePhase::ClosingPress ? CyclePhase::Idle : phase;
    case CycleEvent::AutomaticRelease:
      if (phase == CyclePhase::OpeningPress) return CyclePhase::WaitingToClose;
      if (phase == CyclePhase::ClosingPress) return CyclePhase::Done;
      return phase;
    case CycleEvent::ClosingPress:
      return phase == CyclePhase::WaitingToClose ? CyclePhase::ClosingPress : phase;
  }
  return phase;
}

const char* CyclePhaseName(CyclePhase phase) {
  switch (phase) {
    case CyclePhase::Idle:
      return "idle";
    case CyclePhase::OpeningPress:
      return "opening_press";
    case CyclePhase::WaitingToClose:
      return "waiting_to_close";
    case CyclePhase::ClosingPress:
      return "closing_press";
    case CyclePhase::Done:
      return "done";
  }
  return "?";
}

CycleStep BarrierCycle::DueStep(std::uint32_t now, bool beamClear, const CycleTimings& timings) const {
  // Both comparisons are strict: a step comes at the first tick at which more than its time has
  // passed.
  if (RemoteHeld() && Since(now, pressTick_) > SecondsToMs(timings.intervalSec)) return CycleStep::Release;
  if (phase_ == CyclePhase::WaitingToClose && beamClear &&
      Since(now, releaseTick_) > SecondsToMs(timings.periodSec))
    return CycleStep::ClosingPress;
  return CycleStep::None;
}

bool BarrierCycle::HasWork() const {
  return RemoteHeld() || phase_ == CyclePhase::WaitingToClose;
}

void BarrierCycle::OperatorPressed(std::uint32_t pressTick) {
  phase_ = PhaseAfter(phase_, CycleEvent::OperatorPress);
  releases_ = 0;
  pressTick_ = pressTick;
}

void BarrierCycle::OperatorReleased() { phase_ = PhaseAfter(phase_, CycleEvent::OperatorRelease); }

void BarrierCycle::Released(std::uint32_t releaseTick) {
  if (!RemoteHeld()) return;
  phase_ = PhaseAfter(phase_, CycleEvent::AutomaticRelease);
  ++releases_;
  releaseTick_ = releaseTick;
}

void BarrierCycle::ClosingPressed(std::uint32_t pressTick) {
  if (phase_ != CyclePhase::WaitingToClose) return;
  phase_ = PhaseAfter(phase_, CycleEvent::ClosingPress);
  pressTick_ = pressTick;
}
