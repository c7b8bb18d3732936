// The settings' file system calls on POSIX: descriptors, flock(2), fsync(2), rename(2).
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/errors.h"
#include "settings/settings_file.h"
#include "settings/settings_file_system.h"
#include "settings/settings_list.h"
#include "settings/settings_path_refusal.h"

namespace {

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

[[noreturn]] void ThrowFileError(const std::string& path, int err) {
  throw CannotOpenFile(path, err);
}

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

NonRegularKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return NonRegularKind::Directory;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return NonRegularKind::Device;
  if (S_ISFIFO(mode)) return NonRegularKind::Fifo;
  if (S_ISSOCK(mode)) return NonRegularKind::Socket;
  return NonRegularKind::Other;
}

// Refuses whatever is not a regular file. Asked before the open, so that a device is never
// opened (opening a serial port raises its lines, a tape may rewind), and again on the open
// descriptor, which is what the program reads or locks.
void RefuseNonRegular(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) throw NotARegularSettingsFile(path, KindOf(st.st_mode));
}

// Opens an existing settings file for reading, never waiting (a FIFO put in its place between
// the check and the open would otherwise hold the open until a writer comes). -1 with errno
// when nothing is there or it cannot be opened; throws when it is not a regular file.
int OpenRegularFile(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0) RefuseNonRegular(path, st);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  FdGuard guard(fd);
  if (::fstat(fd, &st) != 0) return -1;
  RefuseNonRegular(path, st);
  return guard.release();
}

}  // namespace

std::string ReadFileShared(const std::string& path) {
  struct stat st {};
  FdGuard fd(OpenRegularFile(path, st));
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
  return bytes;
}

void ReplaceFileAtomically(const std::string& path, const std::string& content) {
  // The lock lives on the current file, so readers that open it while we write are refused.
  // A file that does not exist yet has nobody to race with.
  struct stat st {};
  FdGuard lock(OpenRegularFile(path, st));
  if (lock.get() < 0 && errno != ENOENT) ThrowFileError(path, errno);
  const bool replacing = lock.get() >= 0;
  // The new file is the user's: replacing another user's file would take it from its owner. Root
  // gives the new file the old one's owner and group; anyone else keeps their hands off.
  const bool root = ::geteuid() == 0;
  if (replacing) LockExclusive(lock.get(), path);
  const mode_t mode = replacing ? (st.st_mode & 07777) : 0644;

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
  // Asked once the folder has let the new file be made: a folder that cannot be written says so.
  if (replacing && !root && st.st_uid != ::geteuid()) {
    ::unlink(tempPath.c_str());
    throw SettingsFileOfAnotherUser(path);
  }
  if (replacing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Root keeps both; a user keeps a group of theirs (a shared group folder) where the system
    // lets them, and otherwise the file takes their own group, as any new file of theirs would.
    if (root && ::fchown(temp.get(), st.st_uid, st.st_gid) != 0) fail(errno);
    if (!root) (void)::fchown(temp.get(), static_cast<uid_t>(-1), st.st_gid);
  }
  // After the owner: a change of owner clears the set-user and set-group bits.
  if (::fchmod(temp.get(), mode) != 0) fail(errno);
  if (!WriteAll(temp.get(), content)) fail(errno);
  if (::fsync(temp.get()) != 0) fail(errno);
  if (::close(temp.release()) != 0) fail(errno);
  if (::rename(tempPath.c_str(), path.c_str()) != 0) fail(errno);

  // Make the rename itself durable.
  FdGuard dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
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

std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  buffer.resize(static_cast<std::size_t>(n));
  return buffer.substr(0, buffer.find_last_of('/') + 1);
}

bool DirectoryWritableByUs(const std::string& directory) {
  return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

int CreatePrivateDirectories(const std::string& path) {
  int failure = 0;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST && failure == 0) failure = errno;
    if (slash == std::string::npos) break;
  }
  return failure;
}

std::string UserDatabaseHome() {
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

bool PathExistsAsIs(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT) ThrowFileError(path, errno);
  return false;
}
