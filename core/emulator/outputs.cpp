// The three outputs and the periodic transmission.
#include "base/cp1251.h"
#include "base/error_text.h"
#include "emulator/emulator.h"
#include "emulator/owned_keys_watch.h"
#include "settings/settings_keys.h"

namespace {
constexpr std::size_t kTransmitBufferSize = 255;
}

void Emulator::ToggleRts() {
  OwnedKeysWatch save(*this);  // also when the request below fails: the state has changed
  state_.RtsOn = !state_.RtsOn;
  platform_.view.SetIndicatorColour(Indicator::Rts, state_.RtsOn ? kOutputOnColour : kOffColour);
  // While the port's device is away the state is kept and put on the line when it returns (and
  // journalled then). With the port closed the request fails and the box says so.
  bool reached = false;
  try {
    reached = DriveLine(ModemLine::Rts, state_.RtsOn);
  } catch (const SerialError& e) {
    // The serial layer's text stands; beneath it, why: nothing is open to take the request.
    if (!PortIsOpen()) throw SerialError(ErrorBoxText(e.what()) + "\n" + emulator_text::kNoPortOpenCause, e.Cause());
    throw;
  }
  if (reached) RecordRts();
}

void Emulator::RecordRemote(bool pressed, Actor by, LineRequest line) {
  if (line == LineRequest::Reached) events_->RemoteButton(pressed, by);
  if (line == LineRequest::DisplayOnly) events_->ShownWithoutPort(ModemLine::Dtr, pressed, by);
}

void Emulator::TellNoPortOnce() {
  if (noPortTold_) return;
  noPortTold_ = true;
  platform_.tray.ShowBalloon(emulator_text::kNoPortBalloon, emulator_text::kBalloonTitle);
}

void Emulator::RecordRts() {
  rtsRecorded_ = state_.RtsOn;
  events_->OutputChanged(ModemLine::Rts, state_.RtsOn);
}

void Emulator::ToggleRemote() {
  // The remote cannot be pressed while the cable is out: a press that never reached the
  // barrier must not start a cycle whose closing press would then open it.
  if (state_.PortAway) {
    TellRemoteNotReached();  // say why nothing happens
    return;
  }
  OwnedKeysWatch save(*this);  // the request is a key of the file: also when a picture fails
  // Also when a step below fails: whatever the press left to time must be timed.
  struct WakeTimer {
    Emulator& emulator;
    ~WakeTimer() { emulator.WakeCheckTimerForWork(); }
  } wake{*this};
  BarrierCycle& cycle = state_.Cycle;
  // What the click does depends on where the cycle stands (emulator/barrier_cycle.h): press, release
  // or, while the barrier stands open waiting to close, only switch the request.
  const RemoteLine send = cycle.LineFor(CycleEvent::OperatorClick);
  if (send == RemoteLine::Nothing) {
    cycle.Apply(CycleEvent::OperatorClick, platform_.clock.TickCount());
    return;
  }
  // The line first: a click whose request fails, or finds the device gone, changes nothing.
  const LineRequest line = SetRemoteLine(send == RemoteLine::Press);
  if (line == LineRequest::DeviceAway) {
    TellRemoteNotReached();
    return;
  }
  RecordRemote(send == RemoteLine::Press, Actor::Operator, line);
  if (line == LineRequest::DisplayOnly) TellNoPortOnce();
  if (send == RemoteLine::Release) {
    cycle.Apply(CycleEvent::OperatorClick, platform_.clock.TickCount());
    ShowRemote(false);  // a release moves no barrier: its picture stays
    return;
  }
  // The press is timed from after its pictures load; made also when one of them fails, so that
  // the button is never left pressed with nothing to time its release.
  try {
    ShowRemote(true);
  } catch (...) {
    cycle.Apply(CycleEvent::OperatorClick, platform_.clock.TickCount());
    throw;
  }
  cycle.Apply(CycleEvent::OperatorClick, platform_.clock.TickCount());
  ShowBarrier();
}

void Emulator::ToggleTransmission() {
  OwnedKeysWatch save(*this);
  if (!state_.TxOn) {
    std::int32_t period;
    {
      std::lock_guard<std::recursive_mutex> lock(shared_);
      period = Settings().ReadInt(settings_key::kTxInterval.name, settings_key::kTxInterval.byDefault);
    }
    state_.TxTimer = platform_.timerService.StartPeriodic(period, [this] { OnTransmitTimer(); });
    // A period the timer refuses sends nothing: say why, and TX stays off.
    if (state_.TxTimer == 0)
      throw EmulatorError(emulator_text::kTxPeriodRefusedPrefix + std::to_string(period) +
                          emulator_text::kTxPeriodRefusedSuffix);
    state_.TxOn = true;
    platform_.view.SetIndicatorColour(Indicator::Tx, kOutputOnColour);
  } else {
    state_.TxOn = false;
    platform_.view.SetIndicatorColour(Indicator::Tx, kOffColour);
    StopTransmissionTimer();
  }
  bool portOpen;
  {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    portOpen = PortIsOpen();
  }
  // With no port the ticks run with nothing to send: the journal and the operator are told so.
  if (portOpen) {
    events_->OutputChanged(ModemLine::Tx, state_.TxOn);
  } else {
    events_->ShownWithoutPort(ModemLine::Tx, state_.TxOn, Actor::Operator);
    TellNoPortOnce();
  }
}

Emulator::LineRequest Emulator::SetRemoteLine(bool on) {
  {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    if (!PortIsOpen()) return LineRequest::DisplayOnly;
  }
  return DriveLine(ModemLine::Dtr, on) ? LineRequest::Reached : LineRequest::DeviceAway;
}

bool Emulator::DriveLine(ModemLine line, bool on) {
  std::lock_guard<std::recursive_mutex> lock(shared_);
  // Gone, whether the emulator has been told (PortAway) or only the port knows so far.
  if (state_.PortAway || (PortIsOpen() && state_.Port->IsAway())) return false;
  try {
    if (line == ModemLine::Dtr) {
      Port().SetDtr(on);
    } else {
      Port().SetRts(on);
    }
  } catch (const DeviceGoneError&) {
    return false;  // the loss overtook the request: as if it had come first
  }
  return true;
}

void Emulator::ShowRemote(bool pressed) {
  platform_.view.SetIndicatorColour(Indicator::Dtr, pressed ? kOutputOnColour : kOffColour);
  platform_.view.LoadPicture(PictureControl::RemoteOptocoupler,
                             pressed ? picture_file::kRemoteOptocouplerOn : picture_file::kRemoteOptocouplerOff);
  platform_.view.LoadPicture(PictureControl::RemoteControl,
                             pressed ? picture_file::kRemoteControlOn : picture_file::kRemoteControlOff);
}

void Emulator::ShowBarrier() {
  platform_.view.LoadPicture(PictureControl::Barrier, state_.Cycle.BarrierOpen() ? picture_file::kBarrierOpen
                                                                                 : picture_file::kBarrierClosed);
}

void Emulator::StopTransmissionTimer() {
  // Never called with shared_ held: the stop waits for a running tick, which may be waiting for
  // shared_ itself.
  platform_.timerService.Stop(state_.TxTimer);
  state_.TxTimer = 0;
}

void Emulator::TransmitTick() {
  std::string value;
  {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    SettingsList& settings = Settings();
    try {
      settings.LoadSettings(state_.SettingsPath, SettingsStore());
    } catch (const FileError&) {
      // The list keeps what it held: the packet goes out as last read.
    }
    value = settings.GetValue(settings_key::kTxChar.name);
  }
  // The file is Windows-1251; the window shows UTF-8.
  platform_.view.SetTxHint(emulator_text::kTxHintPrefix + Cp1251ToUtf8(value));
  const std::string packet = value.substr(0, kTransmitBufferSize);
  std::lock_guard<std::recursive_mutex> lock(shared_);
  // Nothing goes to a port whose device is away; the ticks go on and resume when it is back.
  if (!packet.empty() && PortReady()) state_.Port->Write(packet);
}

void Emulator::OnTransmitTimer() {
  // Nobody watches the timer thread: a failed write is dropped and the next tick tries again.
  try {
    TransmitTick();
  } catch (const std::exception&) {
  }
}
