// The automatic barrier cycle, driven by the 100 ms check timer.
//
// Across an unplug of the port's device: while the device is away no step is taken (nothing can
// reach the barrier, and the beam's state is unknown, so a closing press cannot fall due). The
// unplug itself drops DTR, which releases the remote's button: a hold in progress ended there.
// When the device is back (PortBack) the hold is finished at once as the release step would
// finish it, and never pressed again, because a second press would reverse the barrier. The
// closing press then falls due as usual once the beam reads clear and the period has passed, and
// is held for the interval.
//
// The loss may also come between the tick's look at the port and its request (the port's thread
// notices a pulled cable at any moment): the request then fails as on a gone device, or finds the
// port away before the emulator has been told. Either way the step counts as not taken, exactly
// as if the loss had come before the tick: no box, nothing journalled, the step still due.
#include "emulator/emulator.h"
#include "emulator/owned_keys_watch.h"

void Emulator::AutoCycleTick() {
  if (state_.PortAway) return;
  // The cycle's last release switches the operator's request off: the file follows.
  OwnedKeysWatch save(*this);
  const std::uint32_t now = platform_.clock.TickCount();
  const CycleTimings timings{state_.CheckIntervalSec, state_.CheckPeriodSec};

  // Each step changes the line and the cycle's state first and loads its pictures last, so a
  // picture that cannot be loaded costs the picture, never the step. A step whose line request
  // finds the device gone is not taken: it stays due, as it would had the loss come first.
  if (state_.Cycle.DueStep(now, state_.BeamClear, timings) == CycleStep::Release &&
      !ReleaseRemote(now, CycleEvent::AutomaticRelease))
    return;

  if (state_.Cycle.DueStep(now, state_.BeamClear, timings) == CycleStep::ClosingPress) {
    const LineRequest line = SetRemoteLine(true);
    // A press that never reached the barrier must not count: the return would then release it
    // and the cycle would end with the barrier standing open.
    if (line == LineRequest::DeviceAway) return;
    RecordRemote(true, Actor::Automation, line);
    state_.Cycle.Apply(CycleEvent::ClosingPress, platform_.clock.TickCount());
    ShowRemote(true);
    ShowBarrier();
  }
}

bool Emulator::ReleaseRemote(std::uint32_t now, CycleEvent why) {
  const LineRequest line = SetRemoteLine(false);
  if (line == LineRequest::DeviceAway) return false;
  RecordRemote(false, Actor::Automation, line);
  state_.Cycle.Apply(why, now);
  ShowRemote(false);
  return true;
}

void Emulator::OnCheckTimer() {
  // A step that keeps failing would open a box at every tick: show a failure once, and again
  // only after a tick has gone through without it.
  try {
    AutoCycleTick();
    lastTickError_.clear();
    lastRecordedTickError_.clear();
  } catch (const std::exception& e) {
    // Journalled when it first comes, whether or not its box can open now.
    if (lastRecordedTickError_ != e.what()) {
      lastRecordedTickError_ = e.what();
      events_->ErrorShown(e.what(), CauseOf(e));
    }
    if (lastTickError_ == e.what() || tickBoxPosted_) return;
    // The box waits for the operator. Opened from the event loop instead of from inside this
    // tick, it lets the timer go on ticking (and the cycle go on) while it is open.
    tickBoxPosted_ = true;
    platform_.poster.Post([this, text = std::string(e.what())] { ShowTickError(text); });
  }
}

void Emulator::ShowTickError(const std::string& text) {
  tickBoxPosted_ = false;
  // Another box is open, so this one cannot be: it is not marked as shown, and the next tick
  // that fails the same way tries again.
  if (errorBoxOpen_) return;
  lastTickError_ = text;
  ShowError(text);
}
