#pragma once
// Where the settings file lives on Windows, as a rule of its inputs (the tests give their own).
#include <string>

// `executableDirectory` (with a trailing separator) + "settings.ini" when `besideExists` or the
// folder is writable (the portable layout); else `appData`\barrier-emulator\settings.ini, its
// folders created. Empty `appData`: beside the executable all the same (where else).
std::string ChooseWindowsSettingsPath(const std::string& executableDirectory, const std::string& appData,
                                      bool (*directoryWritable)(const std::string& directory));
