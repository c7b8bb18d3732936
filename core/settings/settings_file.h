#pragma once
// Where the settings file lives and what a new one holds.
#include <string>
#include <vector>

// The directory of the running executable with a trailing separator: from /proc/self/exe with "/"
// on POSIX, from GetModuleFileNameW with "\" on Windows.
std::string ExecutableDirectory();

// Where the settings file lives. Beside the executable when a settings.ini is already there or
// that directory is writable (the portable layout: the build tree, a folder on a USB stick) and
// not one of the system's (under /usr/: root may write there, but the package manager owns it);
// otherwise $XDG_CONFIG_HOME/barrier-emulator/settings.ini ($HOME/.config when XDG_CONFIG_HOME is
// unset or not absolute), its directories created as needed (a failure there is reported, with
// its cause, when the file is created: see CreateDefaultSettingsIfMissing).
struct SettingsPlaces {
  std::string executableDirectory;  // with a trailing "/"
  std::string xdgConfigHome;        // the environment's value, possibly empty
  std::string home;
};
std::string ChooseSettingsPath(const SettingsPlaces& places,
                               bool (*directoryWritable)(const std::string& directory));

// The real rule, from the platform part: on POSIX ChooseSettingsPath with ExecutableDirectory(),
// the environment and access(2); on Windows beside the executable when a settings.ini is there or
// its folder may be written, else %APPDATA%\barrier-emulator\settings.ini (folders created).
std::string BuildSettingsPath();

// The ten default lines, raw Windows-1251 bytes, without line ends.
std::vector<std::string> DefaultSettingsLines();

// Creates the file with the default lines when nothing exists at `path`, and the folders on the
// way that are missing. Throws FileError with the cause of the step that failed: a folder that
// cannot be created says why (permission denied, say), not that the file does not exist.
void CreateDefaultSettingsIfMissing(const std::string& path);

// Blanks and control characters removed at both ends.
std::string TrimBlanksAndControls(const std::string& text);
