// Where the settings file lives on POSIX: beside the executable, or the XDG configuration folder.
#include <cstdlib>
#include <string>

#include "settings/settings_file.h"
#include "settings/settings_file_system.h"

namespace {
const char* EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeDirectory() {
  const std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  return UserDatabaseHome();
}
}  // namespace

std::string BuildSettingsPath() {
  return ChooseSettingsPath({ExecutableDirectory(), EnvOrEmpty("XDG_CONFIG_HOME"), HomeDirectory()},
                            &DirectoryWritableByUs);
}
