// The keys the program owns in the settings file (PORT, RTS, DTR, TX_EN): written back at
// shutdown, and saved as soon as an operation changes one of them.
#include "emulator/emulator.h"
#include "settings/settings_keys.h"

Emulator::OwnedKeys Emulator::CurrentOwnedKeys() const {
  return OwnedKeys{state_.PortName, state_.RtsOn, state_.Cycle.Requested(), state_.TxOn};
}

void Emulator::WriteOwnedKeys() {
  std::lock_guard<std::recursive_mutex> lock(shared_);
  // A list that never loaded holds nothing of the operator's: writing it would replace their file.
  if (!state_.Settings || !settingsLoaded_) return;
  SettingsList& settings = *state_.Settings;
  // The file may have been edited while the program ran: start from what it holds now, and
  // change only the keys the program owns. A file that cannot be read keeps the list as last
  // read.
  try {
    settings.LoadSettings(state_.SettingsPath, SettingsStore());
  } catch (const FileError&) {
  }
  using namespace settings_key;
  settings.SetValue(kTxEnabled.name, FlagText(state_.TxOn));
  settings.SetValue(kRts.name, FlagText(state_.RtsOn));
  settings.SetValue(kDtr.name, FlagText(state_.Cycle.Requested()));
  settings.SetValue(kPort.name, state_.PortName);
  settings.SaveSettings(state_.SettingsPath, SettingsStore());
}

void Emulator::SaveOwnedKeys() {
  try {
    WriteOwnedKeys();
    lastSaveFailure_.clear();
  } catch (const std::exception& e) {
    // An unwritable file would otherwise bring a box at every click.
    if (lastSaveFailure_ == e.what()) return;
    lastSaveFailure_ = e.what();
    events_->ErrorShown(e.what(), CauseOf(e));
    // Opened from the event loop: the operation that saved goes on to its end first.
    platform_.poster.Post([this, text = std::string(e.what())] { ShowError(text); });
  }
}
