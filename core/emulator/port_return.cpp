// The port's device going away and coming back: one balloon each way, the inputs shown unknown
// (black) while away, and on return the outputs put back and the inputs read again.
#include "base/cp1251.h"
#include "emulator/emulator.h"
#include "emulator/owned_keys_watch.h"

void Emulator::PortLost() {
  // A return cut short by another loss never made the port back (see PortBack): the loss the
  // port reports next is the same one, told once.
  if (state_.PortAway) return;
  // No step is taken while away; the cycle stands where the unplug found it.
  state_.Cycle.Apply(CycleEvent::PortLost, platform_.clock.TickCount());
  events_->PortChanged(PortEvent::Lost, state_.PortName);
  state_.PortAway = true;
  // Unknown is not "clear": no closing press may fall due on a state nobody can see.
  state_.BeamClear = false;
  for (Indicator input : {Indicator::Dcd, Indicator::Dsr, Indicator::Cts, Indicator::Ri})
    platform_.view.SetIndicatorColour(input, kOffColour);
  ShowTrayTip();
  platform_.view.ShowPortAway(Cp1251ToUtf8(state_.PortName), true);
  platform_.tray.ShowBalloon(emulator_text::kPortLostPrefix + state_.PortName + emulator_text::kPortLostSuffix,
                             emulator_text::kBalloonTitle);
}

void Emulator::PortBack() {
  ModemStatus inputs;
  try {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    // The re-open raised both lines, as every open does; the operator's state takes over.
    Port().SetRts(state_.RtsOn);
    Port().SetDtr(false);
    inputs = Port().ReadInputLines();
  } catch (const DeviceGoneError&) {
    // Gone again before the lines were put back: still away. The port reports that loss.
    return;
  } catch (...) {
    MarkPortBack();  // back, though the device refused a request (the layer drops the error)
    throw;
  }
  // A closing hold finished here ends the cycle and switches the request off: the file follows.
  OwnedKeysWatch save(*this);
  MarkPortBack();
  if (state_.RtsOn != rtsRecorded_) RecordRts();  // switched while away, on the line from now
  // A hold the unplug cut short ends now (see auto_cycle.cpp); the transmission's ticks went on
  // and reach the port again by themselves.
  if (state_.Cycle.RemoteHeld()) ReleaseRemote(platform_.clock.TickCount(), CycleEvent::PortBack);
  CtsChanged(inputs.cts);
  DsrChanged(inputs.dsr);
  DcdChanged(inputs.dcd);
  platform_.tray.ShowBalloon(emulator_text::kPortBackPrefix + state_.PortName, emulator_text::kBalloonTitle);
}

void Emulator::MarkPortBack() {
  events_->PortChanged(PortEvent::Back, state_.PortName);
  state_.PortAway = false;
  ShowTrayTip();
  platform_.view.ShowPortAway(Cp1251ToUtf8(state_.PortName), false);
}

void Emulator::TellRemoteNotReached() {
  platform_.tray.ShowBalloon(emulator_text::kRemoteWhileAwayPrefix + Cp1251ToUtf8(state_.PortName) +
                                 emulator_text::kRemoteWhileAwaySuffix,
                             emulator_text::kBalloonTitle);
}

void Emulator::ReturnWatchFailed(const std::string& reason) {
  platform_.tray.ShowBalloon(emulator_text::kNoAutoReturnPrefix + reason + emulator_text::kNoAutoReturnSuffix,
                             emulator_text::kBalloonTitle);
}
