#pragma once
// Where the settings file lives and what a new one holds.
#include <string>
#include <vector>

// The directory of the running executable (from /proc/self/exe) with a trailing "/".
std::string ExecutableDirectory();

// ExecutableDirectory() + "settings.ini".
std::string BuildSettingsPath();

// The ten default lines, raw Windows-1251 bytes, without line ends.
std::vector<std::string> DefaultSettingsLines();

// Creates the file with the default lines when nothing exists at `path`. Throws FileError.
void CreateDefaultSettingsIfMissing(const std::string& path);

// Blanks and control characters removed at both ends.
std::string TrimBlanksAndControls(const std::string& text);
