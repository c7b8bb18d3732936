// Where the settings file lives on Windows: beside the executable (the portable folder), else the
// user's roaming application data.
#include "base/win32/windows_text.h"
#include "settings/settings_file.h"
#include "settings/settings_file_system.h"
#include "settings/win32/windows_settings_location.h"

std::string ChooseWindowsSettingsPath(const std::string& executableDirectory, const std::string& appData,
                                      bool (*directoryWritable)(const std::string& directory)) {
  const std::string beside = executableDirectory + "settings.ini";
  if (PathExistsAsIs(beside) || directoryWritable(executableDirectory) || appData.empty()) return beside;
  const std::string folder = appData + "\\barrier-emulator";
  CreatePrivateDirectories(folder);  // a failure is reported when the file is created
  return folder + "\\settings.ini";
}

std::string BuildSettingsPath() {
  return ChooseWindowsSettingsPath(ExecutableDirectory(), EnvironmentVariable(L"APPDATA"), &DirectoryWritableByUs);
}
