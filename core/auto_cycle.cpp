// The automatic barrier cycle, driven by the 100 ms check timer.
//
// Across an unplug of the port's device: while the device is away no step is taken (nothing can
// reach the barrier, and the beam's state is unknown, so a closing press cannot fall due). The
// unplug itself drops DTR, which releases the remote's button: a hold in progress ended there.
// When the device is back (PortBack) the hold is finished at once as the release step would
// finish it, and never pressed again, because a second press would reverse the barrier. The
// closing press then falls due as usual once the beam reads clear and the period has passed, and
// is held for the interval.
#include "emulator.h"

void Emulator::AutoCycleTick() {
  if (state_.PortAway) return;
  const std::uint32_t now = platform_.clock.TickCount();
  const CycleTimings timings{state_.CheckIntervalSec, state_.CheckPeriodSec};

  // Each step changes the line and the cycle's state first and loads its pictures last, so a
  // picture that cannot be loaded costs the picture, never the step.
  if (state_.Cycle.DueStep(now, state_.BeamClear, timings) == CycleStep::Release) ReleaseRemote(now);

  if (state_.Cycle.DueStep(now, state_.BeamClear, timings) == CycleStep::ClosingPress) {
    events_->RemoteButton(true, Actor::Automation);
    SetRemoteLine(true);
    state_.Cycle.ClosingPressed(platform_.clock.TickCount());
    ShowRemote(true);
    platform_.view.LoadPicture(PictureControl::Fon, picture_file::kBarrierClosed);
  }
}

void Emulator::ReleaseRemote(std::uint32_t now) {
  events_->RemoteButton(false, Actor::Automation);
  SetRemoteLine(false);
  state_.Cycle.Released(now);
  ShowRemote(false);
}

void Emulator::OnCheckTimer() {
  // A step that keeps failing would open a box at every tick: show a failure once, and again
  // only after a tick has gone through without it.
  try {
    AutoCycleTick();
    lastTickError_.clear();
  } catch (const std::exception& e) {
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
