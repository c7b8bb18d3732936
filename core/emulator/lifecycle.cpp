// Start-up and shutdown, in their fixed order.
#include "emulator/emulator.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

void Emulator::Start() {
  RunUiHandler([this] {
    platform_.tray.Add(TrayTipText());
    platform_.prompts.ShowMessage(emulator_text::kStartupInfo, emulator_text::kAboutCaption, MessageIcon::None);
    if (platform_.view.EndRequested()) return;  // ended while the box was up
    StartupSettings();
    StartCheckTimer();  // the first tick finds nothing to time and stops it
    {
      std::lock_guard<std::recursive_mutex> lock(shared_);
      state_.PortName = TrimBlanksAndControls(Settings().GetValue(settings_key::kPort.name));
    }
    OpenPort();
    // The box said "choose another": the chooser follows, once (a choice that fails too gets the
    // box; the menu and the double-click offer the chooser again), so a first start never ends
    // without a way to a working port.
    if (!PortIsOpen() && !platform_.view.EndRequested()) SelectPort();
  });
}

void Emulator::StartupSettings() {
  state_.SettingsPath = platform_.settingsPath();
  SettingsStore().CreateIfMissing(state_.SettingsPath);
  std::lock_guard<std::recursive_mutex> lock(shared_);
  state_.Settings = std::make_unique<SettingsList>();
  state_.Settings->LoadSettings(state_.SettingsPath, SettingsStore());
  settingsLoaded_ = true;
  using namespace settings_key;
  state_.CheckPeriodSec = state_.Settings->ReadInt(kCheckPeriod.name, kCheckPeriod.byDefault);
  state_.CheckIntervalSec = state_.Settings->ReadInt(kCheckInterval.name, kCheckInterval.byDefault);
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
  WriteOwnedKeys();
  state_.Settings.reset();
}
