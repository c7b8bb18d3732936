// Settings keys other than the owned ones, read and saved while the program runs (the endurance
// run's pause).
#include "emulator/emulator.h"

std::string Emulator::SettingValue(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(shared_);
  if (!state_.Settings) return {};
  SettingsList fresh;
  try {
    fresh.LoadSettings(state_.SettingsPath);
    return fresh.GetValue(key);
  } catch (const FileError&) {
    return state_.Settings->GetValue(key);
  }
}

void Emulator::SaveSettingValue(const std::string& key, const std::string& value) {
  std::lock_guard<std::recursive_mutex> lock(shared_);
  if (!state_.Settings || !settingsLoaded_) return;  // nothing of the operator's to write into
  SettingsList& settings = *state_.Settings;
  try {
    settings.LoadSettings(state_.SettingsPath);  // edits made meanwhile survive
  } catch (const FileError&) {
  }
  settings.SetValue(key, value);
  settings.SaveSettings(state_.SettingsPath);
}
