#include "settings_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "errors.h"

namespace {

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

// Closes a descriptor on every path out of a scope.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() { if (fd_ >= 0) ::close(fd_); }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
 private:
  int fd_;
};

[[noreturn]] void ThrowFileError(const std::string& path, int err) { throw CannotOpenFile(path, err); }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Readers hold their shared lock only while they read, so wait a little for them to finish.
void LockExclusive(int fd, const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK || attempt >= 200) ThrowFileError(path, errno);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) { return path + ".tmp"; }

std::vector<std::string> SplitSettingsText(const std::string& bytes) {
  std::vector<std::string> lines;
  const std::size_t end = bytes.find('\0');
  const std::size_t size = end == std::string::npos ? bytes.size() : end;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      lines.push_back(current);
      current.clear();
      if (i + 1 < size && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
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
  if (i >= text.size()) return defaultValue;  // empty, or a prefix without digits

  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return defaultValue;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return defaultValue;
  }

  if (hex) {
    std::uint32_t pattern = static_cast<std::uint32_t>(value);
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  const std::int64_t signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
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
  return line.size() > key.size() + 1 ? line.substr(key.size() + 1) : std::string();
}

void SettingsList::SetValue(const std::string& key, const std::string& value) {
  const int index = FindKey(key);
  if (value.empty()) {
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

void SettingsList::LoadSettings(const std::string& path) {
  FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) ThrowFileError(path, errno);
  // A writer holds the exclusive lock while it replaces the file: refuse rather than wait.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) ThrowFileError(path, errno);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(path, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  lines_ = SplitSettingsText(bytes);
  const std::size_t zero = bytes.find('\0');
  unreadTail_ = zero == std::string::npos ? std::string() : bytes.substr(zero);
}

std::string ResolveSymbolicLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain of links
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size() - 1);
    if (n <= 0) return current;
    target.resize(static_cast<std::size_t>(n));
    current = target[0] == '/' ? target : DirectoryOf(current) + "/" + target;
  }
  return current;
}

void SettingsList::SaveSettings(const std::string& linkOrPath) const {
  // The file a link names is replaced, never the link: an operator who keeps the settings
  // elsewhere keeps them there (a link to a missing file gets the file).
  const std::string path = ResolveSymbolicLinks(linkOrPath);
  std::string content;
  for (const auto& line : lines_) content += line + "\r\n";
  content += unreadTail_;

  // The lock lives on the current file, so readers that open it while we write are refused.
  // A file that does not exist yet has nobody to race with.
  FdGuard lock(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (lock.get() < 0 && errno != ENOENT) ThrowFileError(path, errno);
  if (lock.get() >= 0) LockExclusive(lock.get(), path);

  mode_t mode = 0644;
  struct stat st {};
  if (lock.get() >= 0 && ::fstat(lock.get(), &st) == 0) mode = st.st_mode & 07777;

  // One fixed name, written only while the lock is held: a save killed part-way leaves at most
  // this one file, and the next save starts it afresh. Whatever is there (a left-over, or a link
  // someone put in its place) is removed, never written through.
  const std::string tempPath = TemporaryPathFor(path);
  if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) ThrowFileError(path, errno);
  FdGuard temp(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (temp.get() < 0) ThrowFileError(path, errno);
  auto fail = [&](int err) {
    ::unlink(tempPath.c_str());
    ThrowFileError(path, err);
  };
  if (::fchmod(temp.get(), mode) != 0) fail(errno);
  if (!WriteAll(temp.get(), content)) fail(errno);
  if (::fsync(temp.get()) != 0) fail(errno);
  if (::close(temp.release()) != 0) fail(errno);
  if (::rename(tempPath.c_str(), path.c_str()) != 0) fail(errno);

  // Make the rename itself durable.
  FdGuard dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}
