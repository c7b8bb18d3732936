#include "settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"
#include "settings_list.h"

std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  buffer.resize(static_cast<std::size_t>(n));
  return buffer.substr(0, buffer.find_last_of('/') + 1);
}

std::string BuildSettingsPath() { return ExecutableDirectory() + "settings.ini"; }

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
  if (errno != ENOENT) throw FileError(CannotOpenFileText(path, errno));
  SettingsList(DefaultSettingsLines()).SaveSettings(path);
}

std::string TrimBlanksAndControls(const std::string& text) {
  auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
