/*
 * Builds the refusal errors for settings paths that name something other than a regular file, and
 * recognizes Windows device names from the path text alone. IsWindowsDeviceName upper-cases the
 * path, accepts the device-namespace prefixes at once, and otherwise checks the last path part,
 * stripped of its trailing dots, blanks and extension, against the reserved names. Nothing here
 * opens a file.
 */
#include "settings/settings_path_refusal.h"

#include <algorithm>
#include <cctype>

namespace {
const char* KindText(NonRegularKind kind) {
  switch (kind) {
    case NonRegularKind::Directory: return "это папка";
    case NonRegularKind::Device: return "это устройство";
    case NonRegularKind::Fifo: return "это именованный канал";
    case NonRegularKind::Socket: return "это сокет";
    case NonRegularKind::Other: return "это не обычный файл";
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return "это не обычный файл";
}

std::string Upper(std::string text) {
  // Each byte goes through unsigned char, because std::toupper on a negative char is undefined.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool IsReservedBaseName(const std::string& upper) {
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* name : kNames)
    if (upper == name) return true;
  // COM1..COM9 and LPT1..LPT9 (COM0 and LPT0 too on newer systems; refusing them costs nothing).
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         std::isdigit(static_cast<unsigned char>(upper[3]));
}
}  // namespace

FileError NotARegularSettingsFile(const std::string& path, NonRegularKind kind) {
  return FileError("Файл настроек \"" + path + "\" не открыт: " + KindText(kind) +
                   ". Настройки хранятся только в обычном файле, чтобы программа не испортила "
                   "устройство и не зависла на канале");
}

FileError SettingsFileOfAnotherUser(const std::string& path) {
  return FileError("Файл настроек \"" + path +
                   "\" не сохранён: он принадлежит другому пользователю, и замена отняла бы его у владельца");
}

FileError WindowsDeviceSettingsPath(const std::string& path) {
  return FileError("Файл настроек \"" + path +
                   "\" не открыт: это имя устройства Windows (NUL, CON, COM1...). Настройки хранятся "
                   "только в обычном файле");
}

bool IsWindowsDeviceName(const std::string& path) {
  const std::string upper = Upper(path);
  if (upper.compare(0, 4, "\\\\.\\") == 0 || upper.compare(0, 4, "//./") == 0) return true;
  // On a path shorter than four characters, compare(4, ...) would throw std::out_of_range, so it
  // runs only after the prefix matched.
  if ((upper.compare(0, 4, "\\\\?\\") == 0 || upper.compare(0, 4, "//?/") == 0) &&
      upper.compare(4, 10, "GLOBALROOT") == 0)
    return true;
  // A colon counts as a separator, so "C:NUL" yields "NUL".
  const auto separator = upper.find_last_of("\\/:");
  std::string name = separator == std::string::npos ? upper : upper.substr(separator + 1);
  // Windows drops trailing dots and blanks, and the device name is what comes before any extension.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // Worked example: "C:\data\Com3.txt. " gives "COM3.TXT. ", then "COM3.TXT", then "COM3", which
  // is refused.
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return IsReservedBaseName(name);
}
