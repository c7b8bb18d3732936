#include "journal/journal_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "journal/journal_csv.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kPrefix = "journal-";
constexpr const char* kSuffix = ".csv";

bool IsJournalName(const std::string& name) {
  // journal-YYYY-MM-DD-NNN.csv
  return name.size() == 26 && name.compare(0, 8, kPrefix) == 0 && name.compare(22, 4, kSuffix) == 0;
}

std::string DayOf(std::int64_t wallUs) { return FormatWallUtc(wallUs).substr(0, 10); }

std::string Failure(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}
}  // namespace

JournalFiles::JournalFiles(std::string directory, JournalFileLimits limits)
    : directory_(std::move(directory)), limits_(limits) {}

JournalFiles::~JournalFiles() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> JournalFiles::List(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsJournalName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (auto& n : names) n = directory + "/" + n;
  return names;
}

void JournalFiles::MakeRoom() {
  std::vector<std::string> files = List(directory_);
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (const auto& f : files) {
    std::error_code ec;
    sizes.push_back(fs::file_size(f, ec));
    if (ec) sizes.back() = 0;
    total += sizes.back();
  }
  for (std::size_t i = 0; i < files.size() && total + limits_.maxFileBytes > limits_.maxTotalBytes; ++i) {
    if (files[i] == path_) continue;
    std::error_code ec;
    if (fs::remove(files[i], ec)) total -= sizes[i];
  }
}

std::string JournalFiles::OpenFor(std::int64_t wallUs) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  fs::create_directories(directory_, ec);
  day_ = DayOf(wallUs);
  // Today's last file is continued while it has room; otherwise the next number.
  int number = 0;
  const std::string stem = directory_ + "/" + kPrefix + day_ + "-";
  for (const auto& f : List(directory_)) {
    if (f.compare(0, stem.size(), stem) != 0) continue;
    number = std::max(number, std::atoi(f.c_str() + stem.size()));
  }
  for (;; ++number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%03d", std::min(number, 999));
    path_ = stem + suffix + kSuffix;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < limits_.maxFileBytes || number >= 999) break;
  }
  MakeRoom();
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return Failure("Cannot open journal file", path_);
  struct stat st {};
  ::fstat(fd_, &st);
  size_ = static_cast<std::uint64_t>(st.st_size);
  if (size_ == 0) return WriteAll(std::string(kJournalCsvHeader) + "\n");
  // A crash may have cut the last line short: the next record starts on a line of its own.
  char last = '\n';
  if (::pread(fd_, &last, 1, static_cast<off_t>(size_ - 1)) == 1 && last != '\n') return WriteAll("\n");
  return std::string();
}

std::string JournalFiles::WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure("Cannot write journal file", path_);
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += text.size();
  return std::string();
}

std::string JournalFiles::Append(const std::vector<JournalRecord>& records) {
  std::string text, failure;
  for (const auto& r : records) {
    const bool newFile = fd_ < 0 || DayOf(r.wallUs) != day_ || size_ + text.size() >= limits_.maxFileBytes;
    if (newFile) {
      if (fd_ >= 0 && !text.empty()) failure = WriteAll(text);
      text.clear();
      const std::string opened = OpenFor(r.wallUs);
      if (!opened.empty()) return opened;  // the rest of the batch is lost with this file
    }
    text += FormatCsvRow(r);
  }
  if (fd_ >= 0 && !text.empty()) {
    const std::string written = WriteAll(text);
    if (!written.empty()) failure = written;
  }
  return failure;
}

std::string JournalDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/barrier-emulator";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/barrier-emulator";
  return std::string();
}
