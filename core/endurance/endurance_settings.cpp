/*
 * Reads and saves the endurance pause key; reading turns an unreadable file into no setting, while
 * saving lets a load failure propagate before anything is written.
 */
#include "endurance/endurance_settings.h"

#include "base/errors.h"
#include "settings/settings_keys.h"
#include "settings/settings_list.h"

std::optional<std::int64_t> ReadEndurancePause(const std::string& settingsPath) {
  SettingsList file;
  try {
    file.LoadSettings(settingsPath);
  } catch (const FileError&) {
    return std::nullopt;
  }
  const std::int32_t pause = file.ReadInt(settings_key::kEndurancePause, -1);
  // A missing key reads as -1, so it and any negative value both give none.
  if (pause < 0) return std::nullopt;
  return pause;
}

void SaveEndurancePause(const std::string& settingsPath, std::int64_t pauseMs) {
  SettingsList file;
  file.LoadSettings(settingsPath);  // a file that cannot be read is not replaced
  file.SetValue(settings_key::kEndurancePause, std::to_string(pauseMs));
  file.SaveSettings(settingsPath);
}
