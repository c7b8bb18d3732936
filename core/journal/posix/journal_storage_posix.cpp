// The journal's file calls on POSIX. Files are opened with O_NOFOLLOW (a link at the name fails
// the open instead of being followed) and O_NONBLOCK (a pipe at the name cannot hold the writer
// thread in open()); what was opened is checked with fstat before a byte goes into it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "journal/journal_storage.h"

namespace {

// Owns the descriptor from Checked and closes it when destroyed; the size is the fstat size taken
// at open.
class PosixJournalFile : public JournalFile {
 public:
  PosixJournalFile(int fd, std::uint64_t size) : fd_(fd), sizeAtOpen_(size) {}
  ~PosixJournalFile() override { ::close(fd_); }

  std::uint64_t SizeAtOpen() const override { return sizeAtOpen_; }

  // The size is read anew on each call, so appends and truncations since the open are seen. pread
  // leaves the file offset alone. Returns none for an empty file or on any failure.
  std::optional<char> LastByte() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size == 0) return std::nullopt;
    char last = 0;
    if (::pread(fd_, &last, 1, st.st_size - 1) != 1) return std::nullopt;
    return last;
  }

  // write may take only part of the data, so it loops until every byte is in. EINTR is retried,
  // and any other error returns its strerror text; the empty string means success.
  std::string Append(const std::string& data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::strerror(errno);
      }
      done += static_cast<std::size_t>(n);
    }
    return std::string();
  }

  // Retries while a signal interrupts the call; the empty string means success, otherwise the
  // error text.
  std::string Truncate(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      if (errno != EINTR) return std::strerror(errno);
    return std::string();
  }

 private:
  int fd_;
  std::uint64_t sizeAtOpen_;
};

// O_APPEND sends every write to the current end, even after a Truncate. O_CLOEXEC keeps the
// descriptor out of child processes. O_NOCTTY stops a terminal at the name from becoming the
// controlling terminal.
constexpr int kOpenFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

JournalFileOpening Refused(JournalFileRefusal why, std::string reason = {}) {
  JournalFileOpening o;
  o.outcome = JournalFileOpening::Outcome::Refused;
  o.refusal = why;
  o.reason = std::move(reason);
  return o;
}

// Takes errno as a value, because the caller must save it before a close can overwrite it.
JournalFileOpening Failed(int error) {
  JournalFileOpening o;
  o.outcome = JournalFileOpening::Outcome::Failed;
  o.reason = std::strerror(error);
  return o;
}

// The file just opened at a name, if it is one the journal may write: a regular file of this user
// with a single name.
JournalFileOpening Checked(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  // The checks run in order and only the first failing one is reported; st_nlink above 1 means the
  // file has another hard link.
  std::optional<JournalFileRefusal> refusal;
  if (!S_ISREG(st.st_mode))
    refusal = JournalFileRefusal::NotRegular;
  else if (st.st_uid != ::geteuid())
    refusal = JournalFileRefusal::OtherOwner;
  else if (st.st_nlink != 1)
    refusal = JournalFileRefusal::SecondName;
  if (refusal) {
    ::close(fd);
    return Refused(*refusal);
  }
  JournalFileOpening o;
  o.outcome = JournalFileOpening::Outcome::Opened;
  // The descriptor now belongs to the file object; every other path here has closed it.
  o.file = std::make_unique<PosixJournalFile>(fd, static_cast<std::uint64_t>(st.st_size));
  return o;
}

class PosixJournalStorage : public JournalStorage {
 public:
  // create_directories builds any missing parents and raises no error when the folder already
  // exists.
  std::string MakeFolder(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return ec ? ec.message() : std::string();
  }

  // An unopenable folder gives the same empty list as an empty one. AT_SYMLINK_NOFOLLOW makes a
  // link report its own type, so it is never listed as regular. An entry whose fstatat fails keeps
  // the entry's default fields.
  std::vector<JournalFolderEntry> List(const std::string& folder) override {
    std::vector<JournalFolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* e = ::readdir(dir)) {
      JournalFolderEntry entry;
      entry.name = e->d_name;
      if (entry.name == "." || entry.name == "..") continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.regular = S_ISREG(st.st_mode);
        entry.size = static_cast<std::uint64_t>(st.st_size);
      }
      entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
  }

  JournalFileOpening Create(const std::string& path) override {
    // O_CREAT with O_EXCL fails on anything at the name, a dangling symbolic link included, so the
    // file is always new. The mode is still reduced by the umask.
    const int fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) return Checked(fd);
    if (errno == EEXIST) {
      JournalFileOpening o;
      // Taken means the name is already used, so the caller can try another.
      o.outcome = JournalFileOpening::Outcome::Taken;
      return o;
    }
    return Failed(errno);
  }

  // Opens an existing file only, then sorts the errno of a failed open into refusals by kind;
  // codes not listed stay plain failures.
  JournalFileOpening Continue(const std::string& path) override {
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd >= 0) return Checked(fd);
    switch (errno) {
      case ELOOP:  // O_NOFOLLOW met a symbolic link
        return Refused(JournalFileRefusal::Link);
      case EISDIR:
      case ENXIO:  // a pipe with no reader, a socket
      case ENODEV:
        return Refused(JournalFileRefusal::NotRegular);
      case EACCES:
      case EPERM:
      case EROFS:
      case ETXTBSY:
        return Refused(JournalFileRefusal::NotWritable, std::strerror(errno));
      default:
        return Failed(errno);
    }
  }

  // Any failure gives false and the errno is not kept.
  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
};

}  // namespace

// One storage object for the process, built on the first call.
JournalStorage& SystemJournalStorage() {
  static PosixJournalStorage storage;
  return storage;
}
