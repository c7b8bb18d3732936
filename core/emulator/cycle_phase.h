#pragma once
// The automatic barrier cycle as one phase and the steps between phases.
//
// The operator's press opens the barrier (opening press held). The automation releases the button
// once more than the check interval has passed (waiting to close), presses it again once the beam
// reads clear and more than the check period has passed since that release (closing press held),
// and releases that press after the interval too (done). The operator may release the button at
// any time: a press being held then ends the cycle where it stands (idle), a cycle waiting to
// close goes on waiting, a finished one stays done. The operator's press starts a new cycle from
// any phase.
//
// Everyone who needs to know what the cycle is doing asks this one unit: the emulator's 100 ms
// tick (which step is due), the check timer (whether anything is left to time, so that an idle
// program sleeps) and the journal (which phase the recorded presses and releases lead to). Plain
// data without a clock: the caller passes the tick count (milliseconds, unsigned 32-bit, wrapping).
#include <cstdint>

enum class CyclePhase : std::uint8_t {
  Idle,            // no cycle yet, or one the operator ended by releasing a press being held
  OpeningPress,    // the operator's press, held until more than the interval has passed
  WaitingToClose,  // released: waiting for the beam to read clear and the period to pass
  ClosingPress,    // the automation's closing press, held until more than the interval has passed
  Done,            // the closing press released: nothing more until the operator's next press
};
inline constexpr int kCyclePhaseCount = 5;

// What moves a cycle from one phase to another.
enum class CycleEvent : std::uint8_t {
  OperatorPress,     // the operator switched the remote-control output on
  OperatorRelease,   // the operator switched it off
  AutomaticRelease,  // the automation let a press go
  ClosingPress,      // the automation pressed to close
};
inline constexpr int kCycleEventCount = 4;

// The phase an event leads to. An event that does not belong to a phase (an automatic release
// while nothing is held, a closing press that is not due) leaves the phase as it is.
CyclePhase PhaseAfter(CyclePhase phase, CycleEvent event);

const char* CyclePhaseName(CyclePhase phase);

// The step a tick of the check timer takes.
enum class CycleStep : std::uint8_t { None, Release, ClosingPress };

// From the settings, in seconds; a negative value is allowed and counts as such.
struct CycleTimings {
  std::int32_t intervalSec = 1;  // how long a press is held: more than this
  std::int32_t periodSec = 5;    // from the release to the closing press: more than this
};

class BarrierCycle {
 public:
  CyclePhase Phase() const { return phase_; }
  // A press is being held and its release timed.
  bool RemoteHeld() const { return phase_ == CyclePhase::OpeningPress || phase_ == CyclePhase::ClosingPress; }
  // The automation's releases since the operator's last press: 0, 1, or 2 once the cycle is done.
  // An ended cycle keeps its count.
  std::int32_t AutomaticReleases() const { return releases_; }
  std::uint32_t PressTick() const { return pressTick_; }
  std::uint32_t ReleaseTick() const { return releaseTick_; }

  // The step due at the tick `now`. A tick asks, takes the step, and asks once more: a closing
  // press may fall due in the same tick as the release before it (a negative period), and the
  // tick takes no further step after a closing press.
  CycleStep DueStep(std::uint32_t now, bool beamClear, const CycleTimings& timings) const;
  // Something is left to time: a release, or a closing press still to come. While nothing is,
  // no tick can change anything.
  bool HasWork() const;

  // The transitions, each at the tick given (the moment a press began or a release was made).
  void OperatorPressed(std::uint32_t pressTick);
  void OperatorReleased();
  void Released(std::uint32_t releaseTick);
  void ClosingPressed(std::uint32_t pressTick);

 private:
  CyclePhase phase_ = CyclePhase::Idle;
  std::int32_t releases_ = 0;
  std::uint32_t pressTick_ = 0;
  std::uint32_t releaseTick_ = 0;
};
