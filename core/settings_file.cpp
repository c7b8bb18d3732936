#include "settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "errors.h"
#include "settings_list.h"

std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  buffer.resize(static_cast<std::size_t>(n));
  return buffer.substr(0, buffer.find_last_of('/') + 1);
}

namespace {
constexpr const char* kSettingsFileName = "settings.ini";

bool DirectoryWritableByUs(const std::string& directory) {
  return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// mkdir -p with mode 0700 for what it creates (the XDG base directory rule). Returns the errno
// of the first folder that neither exists nor could be made (0 when all are there): that, not the
// "no such file" the write would meet later, is why the file cannot be written.
int CreateDirectories(const std::string& path) {
  int failure = 0;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST && failure == 0) failure = errno;
    if (slash == std::string::npos) break;
  }
  return failure;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const char* EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeDirectory() {
  const std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}
}  // namespace

std::string ChooseSettingsPath(const SettingsPlaces& places,
                               bool (*directoryWritable)(const std::string& directory)) {
  const std::string beside = places.executableDirectory + kSettingsFileName;
  struct stat st {};
  // An installed program run by root could write into /usr/bin; the system's directories are
  // the package manager's, never a portable folder.
  const bool systemDirectory = places.executableDirectory.rfind("/usr/", 0) == 0;
  if (::lstat(beside.c_str(), &st) == 0) return beside;
  if (!systemDirectory && directoryWritable(places.executableDirectory)) return beside;
  std::string configHome = places.xdgConfigHome;
  if (configHome.empty() || configHome[0] != '/') configHome = places.home + "/.config";
  const std::string directory = configHome + "/barrier-emulator";
  CreateDirectories(directory);  // a failure is reported when the file is created
  return directory + "/" + kSettingsFileName;
}

std::string BuildSettingsPath() {
  return ChooseSettingsPath({ExecutableDirectory(), EnvOrEmpty("XDG_CONFIG_HOME"), HomeDirectory()},
                            &DirectoryWritableByUs);
}

std::vector<std::string> DefaultSettingsLines() {
  return {
      "PORT=COM1",
      "RTS=1",
      "DTR=0",
      "TX_EN=0",
      "TX_CHAR=FE",
      "TX_INTERVAL=1000",
      "Check Period In Seconds=5",
      "Check Interval In Seconds=1",
      "Author=\xC2\xE8\xF0\xE5\xEB\xE0\xED",  // the author's name in Windows-1251
      "H-page=https://example.org/barrier-emulator",
  };
}

void CreateDefaultSettingsIfMissing(const std::string& path) {
  // Follows links: a link whose file is missing gets that file created (the save writes through
  // the link).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return;
  if (errno != ENOENT) throw CannotOpenFile(path, errno);
  // Its folder may be missing too (the user's configuration folder on a first run).
  const std::string directory = DirectoryOf(path);
  if (!directory.empty()) {
    if (const int failure = CreateDirectories(directory)) throw CannotOpenFile(path, failure);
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
