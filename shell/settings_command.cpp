#include "settings_command.h"

#include <QDir>
#include <QFileInfo>

#include "base/cp1251.h"
#include "base/errors.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/settings_list.h"

SettingsCommandOutcome WriteSettingsWithPort(const std::string& path, const std::string& port) {
  const std::string trimmed = TrimBlanksAndControls(port);
  if (trimmed.empty()) return {2, "the port name is empty"};
  // A line break inside would split the file's PORT line in two.
  if (trimmed.find_first_of("\r\n") != std::string::npos) return {2, "a port name cannot hold a line break"};
  std::string encoded;
  if (!Utf8ToCp1251(trimmed, encoded))
    return {2, "the port name holds characters the settings file's code page (Windows-1251) lacks"};
  try {
    SettingsList settings(DefaultSettingsLines());
    // Follows links, as the program's own start does: a link to a missing file gets that file.
    const QFileInfo file(QString::fromStdString(path));
    if (file.exists()) {
      settings.LoadSettings(path);
    } else {
      // As the program makes its folder under ~/.config on its first start; a folder that cannot
      // be made surfaces as the save's error.
      QDir().mkpath(file.absolutePath());
    }
    settings.SetValue(settings_key::kPort.name, encoded);
    settings.SaveSettings(path);
  } catch (const FileError& error) {
    return {1, error.what()};
  }
  return {};
}
