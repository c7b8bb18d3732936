// Opening the port at start-up and choosing another one.
#include <optional>

#include "base/cp1251.h"
#include "emulator/emulator.h"
#include "settings/settings_file.h"

void Emulator::OpenPort() {
  {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    state_.Port = platform_.createPort();
    ConfigurePort();
    AttachLineHandlers();
    OpenDiscardingErrors();
  }
  AfterOpenAttempt();
}

void Emulator::SelectPort() {
  // The name is kept as the settings file holds it, in Windows-1251; the dialog speaks UTF-8.
  const std::string shown = Cp1251ToUtf8(state_.PortName);
  const std::optional<std::string> asked = platform_.prompts.AskLine(emulator_text::kChoosePortCaption, shown, shown);
  // Cancelled: the bench stays exactly as it was, the port open, its lines and the transmission
  // untouched.
  if (!asked) return;
  const std::string& answer = *asked;
  // Blanks and control characters at the ends are dropped; a line break inside would split the
  // file's PORT line in two.
  const std::string trimmed = TrimBlanksAndControls(answer);
  if (trimmed.find_first_of("\r\n") != std::string::npos) throw EmulatorError(emulator_text::kPortNameLineBreak);
  std::string result;
  if (!Utf8ToCp1251(answer, result)) throw EmulatorError(emulator_text::kPortNameNotCp1251);
  if (result.empty()) {
    platform_.prompts.ShowMessage(emulator_text::kNoPortChosen, emulator_text::kCancelled, MessageIcon::None);
    return;
  }
  // The transmission stops for good, but TxOn and its indicator keep showing what they showed.
  if (state_.TxOn) StopTransmissionTimer();
  {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    Port().Close();
    events_->PortChanged(PortEvent::Closed, state_.PortName);
    if (state_.PortAway) {
      state_.PortAway = false;
      ShowTrayTip();
      platform_.view.ShowPortAway(Cp1251ToUtf8(state_.PortName), false);
    }
    state_.PortName = TrimBlanksAndControls(result);
    // Kept before the open, which may take seconds (a network port) or end in a box.
    SaveOwnedKeys();
    ConfigurePort();
    OpenDiscardingErrors();
  }
  AfterOpenAttempt();
}

void Emulator::ConfigurePort() {
  state_.Port->SetLineSettings(LineSettings{});
  state_.Port->SetPortName(state_.PortName);
}

void Emulator::AttachLineHandlers() {
  SerialEventHandlers handlers;
  handlers.ring = [this] { RingDetected(); };
  handlers.ctsChanged = [this](bool on) { CtsChanged(on); };
  handlers.dsrChanged = [this](bool on) { DsrChanged(on); };
  handlers.dcdChanged = [this](bool on) { DcdChanged(on); };
  handlers.receiveBufferNearlyFull = [this] { RxBufferFull(); };
  handlers.portLost = [this] { PortLost(); };
  handlers.portBack = [this] { PortBack(); };
  handlers.returnWatchFailed = [this](const std::string& reason) { ReturnWatchFailed(reason); };
  state_.Port->SetEventHandlers(std::move(handlers));
}

void Emulator::OpenDiscardingErrors() {
  // The box the operator gets is one message for every failure; the layer's text and the
  // system's cause are kept for whoever says why (the journal, the shell).
  try {
    state_.Port->Open();
    state_.PortOpenFailure = PortFailure{};
    events_->PortChanged(PortEvent::Opened, state_.PortName);
  } catch (const std::exception& e) {
    state_.PortOpenFailure = PortFailure{e.what(), CauseOf(e)};
    events_->PortChanged(PortEvent::OpenFailed, state_.PortName, state_.PortOpenFailure.cause);
  }
}

void Emulator::AfterOpenAttempt() {
  ShowTrayTip();  // the port the settings or the operator named, open or not
  if (!PortIsOpen()) {
    std::string text = emulator_text::kPortBusyOrMissing;
    if (platform_.explainOpenFailure)
      text += "\n\n" + platform_.explainOpenFailure(state_.PortName, state_.PortOpenFailure.cause);
    platform_.prompts.ShowMessage(text, emulator_text::kChooseAnother, MessageIcon::Information);
    return;
  }
  // The first port opened in this run powers the beam sensor: RTS is switched on, as the
  // start-up does. A port chosen later keeps RTS as the operator had it.
  const bool firstOpen = !anOpenWorked_;
  anOpenWorked_ = true;
  noPortTold_ = false;  // should this port go too, the next click without one is told again
  if (firstOpen) state_.RtsOn = false;
  {
    // The open raised both lines; the operator's state takes over from here.
    std::lock_guard<std::recursive_mutex> lock(shared_);
    state_.Port->SetDtr(false);
    state_.Port->SetRts(state_.RtsOn);
  }
  if (firstOpen) {
    ToggleRts();
  } else if (state_.RtsOn != rtsRecorded_) {
    RecordRts();
  }
  // A network server that moves data but drives no lines: said once, in the tray, not in a box.
  const std::string notice = state_.Port->TakeOpenNotice();
  if (!notice.empty()) platform_.tray.ShowBalloon(notice, emulator_text::kBalloonTitle);
}
