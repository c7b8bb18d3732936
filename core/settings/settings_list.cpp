/*
 * Holds the settings file as a list of raw lines, and turns its bytes into lines, values and
 * integers. LoadSettings reads through a SettingsStorage, splits the text up to the first zero
 * byte and keeps every byte from there on in unreadTail_. SaveSettings joins the lines with CR LF
 * and appends that tail, so a load followed by a save keeps what could not be read. GetValue,
 * SetValue and ReadInt all go through FindKey, which takes the first line whose name matches,
 * ignoring ASCII letter case.
 */
#include "settings/settings_list.h"

#include <cstdlib>

#include "settings/settings_file_system.h"
#include "settings/settings_storage.h"

namespace {

// Only A to Z are folded; Windows-1251 letters above 0x7F must match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) { return path + ".tmp"; }

std::vector<std::string> SplitSettingsText(const std::string& bytes) {
  std::vector<std::string> lines;
  // Bytes after the first zero never become lines; LoadSettings keeps them apart.
  const std::size_t end = bytes.find('\0');
  const std::size_t size = end == std::string::npos ? bytes.size() : end;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      lines.push_back(current);
      current.clear();
      // A CR followed by LF ends one line, not two: "a\r\nb" gives "a" and "b".
      if (i + 1 < size && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // A last line without a line end is kept, but a text that ends with a line end adds no empty
  // line.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::int32_t ParseSettingsInt(const std::string& text, std::int32_t defaultValue) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A bare "$", "-" or "0x" has no digits.
  if (i >= text.size()) return defaultValue;  // empty, or a prefix without digits

  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return defaultValue;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // The check after each digit keeps the 64-bit value small: at most FFFFFFFF*16+15 before it is
    // refused.
    if (value > 0xFFFFFFFFull) return defaultValue;
  }

  if (hex) {
    std::uint32_t pattern = static_cast<std::uint32_t>(value);
    // Hexadecimal is a bit pattern: "$FFFFFFFF" and "-$1" both yield -1.
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  const std::int64_t signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  // "2147483648" yields defaultValue, while "-2147483648" fits.
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return defaultValue;
  return static_cast<std::int32_t>(signedValue);
}

int SettingsList::FindKey(const std::string& key) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto eq = lines_[i].find('=');
    if (eq != std::string::npos && EqualIgnoringCase(lines_[i].substr(0, eq), key))
      return static_cast<int>(i);
  }
  return -1;
}

std::string SettingsList::GetValue(const std::string& key) const {
  const int index = FindKey(key);
  if (index < 0) return {};
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  // The matched name has the key's length, so this skips the name and its "="; "PORT=" reads as
  // empty, as a missing key does.
  return line.size() > key.size() + 1 ? line.substr(key.size() + 1) : std::string();
}

void SettingsList::SetValue(const std::string& key, const std::string& value) {
  const int index = FindKey(key);
  if (value.empty()) {
    // Only the first match goes; a later duplicate line is then the one FindKey finds.
    if (index >= 0) lines_.erase(lines_.begin() + index);
    return;
  }
  const std::string line = key + "=" + value;
  if (index >= 0)
    lines_[static_cast<std::size_t>(index)] = line;
  else
    lines_.push_back(line);
}

std::int32_t SettingsList::ReadInt(const std::string& key, std::int32_t defaultValue) const {
  return ParseSettingsInt(GetValue(key), defaultValue);
}

void SettingsList::LoadSettings(const std::string& path) { LoadSettings(path, FileSystemSettingsStorage()); }

void SettingsList::LoadSettings(const std::string& path, SettingsStorage& storage) {
  const std::string bytes = storage.Read(path);
  lines_ = SplitSettingsText(bytes);
  const std::size_t zero = bytes.find('\0');
  // The tail starts at the zero byte itself, so SaveSettings writes that byte back too.
  unreadTail_ = zero == std::string::npos ? std::string() : bytes.substr(zero);
}

void SettingsList::SaveSettings(const std::string& path) const { SaveSettings(path, FileSystemSettingsStorage()); }

void SettingsList::SaveSettings(const std::string& path, SettingsStorage& storage) const {
  std::string content;
  for (const auto& line : lines_) content += line + "\r\n";
  content += unreadTail_;
  storage.Replace(path, content);
}
