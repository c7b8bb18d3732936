#pragma once
// The automatic barrier cycle: its phase, the operator's request, and what every event does.
//
// The operator's click opens the barrier (opening press held) and asks for a cycle: the request
// (the operator's DTR state, the DTR key of the settings) stays on through the cycle. The
// automation releases the button once more than the check interval has passed (waiting to close),
// presses it again once the beam reads clear and more than the check period has passed since
// that release (closing press held), and releases that press after the interval too (done); that
// last release switches the request off, so the next click presses again.
//
// What a click does depends on where the cycle stands, never on the indicator alone:
// - at rest (idle, done): it presses and starts a cycle;
// - during a press (opening or closing): it releases at once and ends the cycle (idle);
// - while waiting to close with the request on: it switches the request off and sends nothing:
//   the barrier stands open, a press now would close it on whatever stands in the beam, and the
//   closing press still follows as usual;
// - while waiting to close with the request already off: it asks for a new cycle and presses.
//
// The barrier opens and closes on successive presses of its remote's button, so the unit also
// keeps where the presses that went out have left the barrier (BarrierOpen): the barrier's picture
// follows what reached it, not what the cycle meant to do.
//
// The port's device going away drops DTR by itself: no step is taken while it is away (the
// emulator does not tick then, nor take clicks). On its return a hold the unplug cut short is
// finished as the release step would finish it, and never pressed again.
//
// Everyone who needs to know what the cycle is doing asks this one unit: the emulator (what a
// click or a tick sends), the check timer (whether anything is left to time, so that an idle
// program sleeps) and the journal (which phase the presses and releases it sees lead to). Plain
// data without a clock: the caller passes the tick count (milliseconds, unsigned 32-bit, wrapping).
#include <cstdint>

#include "settings/settings_keys.h"

enum class CyclePhase : std::uint8_t {
  Idle,            // no cycle yet, or one the operator ended by releasing a press being held
  OpeningPress,    // the operator's press, held until more than the interval has passed
  WaitingToClose,  // released: waiting for the beam to read clear and the period to pass
  ClosingPress,    // the automation's closing press, held until more than the interval has passed
  Done,            // the closing press released: nothing more until the operator's next click
};
inline constexpr int kCyclePhaseCount = 5;

const char* CyclePhaseName(CyclePhase phase);

// What happens to a cycle.
enum class CycleEvent : std::uint8_t {
  OperatorClick,     // the operator clicked the remote-control output (pin 4)
  AutomaticRelease,  // the release step: the automation lets a press go
  ClosingPress,      // the closing step: the automation presses to close
  PortLost,          // the port's device went away (the unplug let the button go)
  PortBack,          // it is back: a hold the unplug cut short is finished
};
inline constexpr int kCycleEventCount = 5;

// What an event asks of the remote-control line (DTR).
enum class RemoteLine : std::uint8_t { Nothing, Press, Release };

struct CycleState {
  CyclePhase phase = CyclePhase::Idle;
  bool requested = false;  // the operator's request for a cycle (the operator's DTR state)
  bool operator==(const CycleState& o) const { return phase == o.phase && requested == o.requested; }
};

struct CycleMove {
  RemoteLine line = RemoteLine::Nothing;
  CycleState next;
};

// The rule: the move an event makes from a state. An event that does not belong to the state (a
// release while nothing is held, a closing press while none is due) sends nothing and changes
// nothing.
CycleMove MoveFor(CycleState state, CycleEvent event);

// For an observer that sees only the line (the journal): the state after a press or a release
// made by the event. A click that only switched the request leaves nothing on the line, so when
// the line contradicts the request the observer holds, the request is taken to have been switched
// unseen first.
CycleState StateAfterSeen(CycleState state, CycleEvent event, RemoteLine seen);

// The step a tick of the check timer takes.
enum class CycleStep : std::uint8_t { None, Release, ClosingPress };

// From the settings, in seconds; a negative value is allowed and counts as such.
struct CycleTimings {
  // How long a press is held: more than this.
  std::int32_t intervalSec = settings_key::kCheckInterval.byDefault;
  // From the release to the closing press: more than this.
  std::int32_t periodSec = settings_key::kCheckPeriod.byDefault;
};

class BarrierCycle {
 public:
  CyclePhase Phase() const { return state_.phase; }
  // The operator's request for a cycle: what the DTR key of the settings keeps.
  bool Requested() const { return state_.requested; }
  // A press is being held and its release timed.
  bool RemoteHeld() const {
    return state_.phase == CyclePhase::OpeningPress || state_.phase == CyclePhase::ClosingPress;
  }
  // Where the presses that went out have left the barrier: each press opens a closed barrier and
  // closes an open one. Closed at the start.
  bool BarrierOpen() const { return barrierOpen_; }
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

  // What the event would send, asked before it is made.
  RemoteLine LineFor(CycleEvent event) const { return MoveFor(state_, event).line; }
  // The event has been made (its press or release went out, or no port needed it) at `tick`: the
  // moment a press began or a release was made.
  void Apply(CycleEvent event, std::uint32_t tick);

 private:
  CycleState state_;
  bool barrierOpen_ = false;
  std::int32_t releases_ = 0;
  std::uint32_t pressTick_ = 0;
  std::uint32_t releaseTick_ = 0;
};
