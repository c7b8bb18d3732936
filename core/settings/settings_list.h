#pragma once
// The settings file in memory: ordered raw lines (single-byte Windows-1251 text) with
// case-insensitive "name=value" access.
#include <cstdint>
#include <string>
#include <vector>

class SettingsStorage;

class SettingsList {
 public:
  SettingsList() = default;
  explicit SettingsList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Everything after the first length(key)+1 characters of the first line whose part before its
  // first "=" equals key, ignoring letter case (ASCII) and without trimming. Empty when none.
  std::string GetValue(const std::string& key) const;

  // Replaces the first matching line by key "=" value, or appends it; an empty value deletes the
  // first matching line instead.
  void SetValue(const std::string& key, const std::string& value);

  // GetValue converted to a signed 32-bit integer, or `defaultValue` (see ParseSettingsInt).
  std::int32_t ReadInt(const std::string& key, std::int32_t defaultValue) const;

  // Replaces the whole list by the file's lines. Reading ends at the first zero byte; the bytes
  // from there on are kept aside as they are and written back after the lines by SaveSettings,
  // so a save never drops what the list could not read. Takes a shared lock on the file and fails while
  // a writer holds it. Throws FileError naming the full path and the system's reason.
  void LoadSettings(const std::string& path);
  void LoadSettings(const std::string& path, SettingsStorage& storage);

  // Writes every line followed by CR LF. The new content goes to TemporaryPathFor(path), is
  // flushed to disk and renamed over the old file (the one a link names) while an exclusive lock
  // is held, so a crash or a full disk never leaves a truncated file. Throws FileError.
  // With a `storage`, the same through it (settings_storage.h).
  void SaveSettings(const std::string& path) const;
  void SaveSettings(const std::string& path, SettingsStorage& storage) const;

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  int FindKey(const std::string& key) const;
  std::vector<std::string> lines_;
  std::string unreadTail_;  // the file's bytes from its first zero byte on
};

// The file `path` names after following symbolic links (also when the last one points to a
// missing file); `path` itself when it is no link.
std::string ResolveSymbolicLinks(const std::string& path);

// The one temporary file a save writes before renaming it over `path`: path + ".tmp".
std::string TemporaryPathFor(const std::string& path);

// Splits raw file bytes into lines: CR LF, a lone CR or a lone LF end a line (LF CR ends two);
// a zero byte ends the text.
std::vector<std::string> SplitSettingsText(const std::string& bytes);

// The integer grammar of settings values: leading spaces (not tabs), one optional sign, then
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X". Decimal must fit in
// int32; hexadecimal up to FFFFFFFF as a two's-complement pattern, negated after "-".
// Anything else yields defaultValue.
std::int32_t ParseSettingsInt(const std::string& text, std::int32_t defaultValue);
