#include "settings/settings_file.h"

#include "base/errors.h"
#include "settings/settings_file_system.h"
#include "settings/settings_keys.h"
#include "settings/settings_list.h"

namespace {
constexpr const char* kSettingsFileName = "settings.ini";
#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Line(const TextSetting& s) { return std::string(s.name) + "=" + s.byDefault; }
std::string Line(const NumberSetting& s) { return std::string(s.name) + "=" + std::to_string(s.byDefault); }
std::string Line(const FlagSetting& s) { return std::string(s.name) + "=" + FlagText(s.byDefault); }

}  // namespace

std::string ChooseSettingsPath(const SettingsPlaces& places,
                               bool (*directoryWritable)(const std::string& directory)) {
  const std::string beside = places.executableDirectory + kSettingsFileName;
  // An installed program run by root could write into /usr/bin; the system's directories are
  // the package manager's, never a portable folder.
  const bool systemDirectory = places.executableDirectory.rfind("/usr/", 0) == 0;
  if (PathExistsAsIs(beside)) return beside;
  if (!systemDirectory && directoryWritable(places.executableDirectory)) return beside;
  std::string configHome = places.xdgConfigHome;
  if (configHome.empty() || configHome[0] != '/') configHome = places.home + "/.config";
  const std::string directory = configHome + "/barrier-emulator";
  CreatePrivateDirectories(directory);  // a failure is reported when the file is created
  return directory + "/" + kSettingsFileName;
}

std::vector<std::string> DefaultSettingsLines() {
  using namespace settings_key;
  return {
      Line(kPort),         Line(kRts),         Line(kDtr),           Line(kTxEnabled), Line(kTxChar),
      Line(kTxInterval),   Line(kCheckPeriod), Line(kCheckInterval), Line(kAuthor),    Line(kHomePage),
  };
}

void CreateDefaultSettingsIfMissing(const std::string& path) {
  // Follows links: a link whose file is missing gets that file created (the save writes through
  // the link).
  if (FileExists(path)) return;
  // Its folder may be missing too (the user's configuration folder on a first run): the folder
  // that cannot be made, not the "no such file" the write would meet later, is the reason.
  const std::string directory = DirectoryOf(path);
  if (!directory.empty()) {
    if (const int failure = CreatePrivateDirectories(directory)) throw CannotOpenFile(path, failure);
  }
  SettingsList(DefaultSettingsLines()).SaveSettings(path);
}

std::string TrimBlanksAndControls(const std::string& text) {
  auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
