// Start-up and shutdown, in their fixed order.
#include "emulator/emulator.h"
#include "settings/settings_file.h"

void Emulator::Start() {
  RunUiHandler([this] {
    platform_.view.EnableDoubleBuffering();
    platform_.tray.Add(emulator_text::kTrayTip);
    platform_.prompts.ShowMessage(emulator_text::kStartupInfo, emulator_text::kAboutCaption, MessageIcon::None);
    if (platform_.view.EndRequested()) return;  // ended while the box was up
    StartupSettings();
    StartCheckTimer();  // the first tick finds nothing to time and stops it
    {
      std::lock_guard<std::recursive_mutex> lock(shared_);
      state_.PortName = TrimBlanksAndControls(Settings().GetValue("PORT"));
    }
    OpenPort();
    // The box said "choose another": the chooser follows, so a first start never ends without a
    // way to a working port.
    if (!PortIsOpen()) OfferPortChoice();
  });
}

void Emulator::StartupSettings() {
  state_.SettingsPath = platform_.settingsPath();
  CreateDefaultSettingsIfMissing(state_.SettingsPath);
  std::lock_guard<std::recursive_mutex> lock(shared_);
  state_.Settings = std::make_unique<SettingsList>();
  state_.Settings->LoadSettings(state_.SettingsPath);
  settingsLoaded_ = true;
  state_.CheckPeriodSec = state_.Settings->ReadInt("Check Period In Seconds", 5);
  state_.CheckIntervalSec = state_.Settings->ReadInt("Check Interval In Seconds", 1);
}

void Emulator::Shutdown() {
  RunUiHandler([this] {
    StopTransmissionTimer();
    ShutdownSettings();
    StopCheckTimer();
    if (PortIsOpen()) {
      std::lock_guard<std::recursive_mutex> lock(shared_);
      state_.Port->Close();
      events_->PortChanged(PortEvent::Closed, state_.PortName);
    }
    state_.Port.reset();
  });
  // After a failed step the process ends anyway: make sure no timer ticks into what is left.
  StopTransmissionTimer();
  StopCheckTimer();
}

void Emulator::ShutdownSettings() {
  std::lock_guard<std::recursive_mutex> lock(shared_);
  // A list that never loaded holds nothing of the operator's: writing it would replace their file.
  if (state_.Settings && settingsLoaded_) {
    SettingsList& settings = *state_.Settings;
    // The file may have been edited while the program ran: start from what it holds now, and
    // change only the keys the program owns. A file that cannot be read keeps the list as last
    // read.
    try {
      settings.LoadSettings(state_.SettingsPath);
    } catch (const FileError&) {
    }
    settings.SetValue("TX_EN", state_.TxOn ? "1" : "0");
    settings.SetValue("RTS", state_.RtsOn ? "1" : "0");
    settings.SetValue("DTR", state_.DtrOn ? "1" : "0");
    settings.SetValue("PORT", state_.PortName);
    settings.SaveSettings(state_.SettingsPath);
  }
  state_.Settings.reset();
}
