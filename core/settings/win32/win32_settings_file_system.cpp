// The settings' file system calls on Windows: CreateFileW, LockFileEx, FlushFileBuffers and
// MoveFileExW. Paths are the program's UTF-8, passed to the "W" calls as UTF-16.
//
// The locks mirror the POSIX flock(2) pair with byte-range locks over the whole file: a reader
// takes a shared one and is refused while a writer holds the exclusive one; a writer waits a little
// for readers. Every handle shares delete, so the replace can rename over a file that is open.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/errors.h"
#include "base/win32/unique_handle.h"
#include "base/win32/windows_text.h"
#include "settings/settings_file.h"
#include "settings/settings_file_system.h"
#include "settings/settings_list.h"
#include "settings/settings_path_refusal.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a writer waits for readers: 200 times 10 ms.
constexpr int kWaitAttempts = 200;
constexpr std::chrono::milliseconds kWaitStep{10};

[[noreturn]] void ThrowFileError(const std::string& path, DWORD error) { throw CannotOpenFileWindows(path, error); }

HANDLE OpenExisting(const std::string& path, DWORD access) {
  return CreateFileW(WideFromUtf8(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool LockWholeFile(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

// Readers hold their shared lock only while they read, so wait a little for them to finish.
void LockExclusive(HANDLE file, const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    if (LockWholeFile(file, LOCKFILE_EXCLUSIVE_LOCK)) return;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || attempt >= kWaitAttempts) ThrowFileError(path, error);
    std::this_thread::sleep_for(kWaitStep);
  }
}

bool WriteAll(HANDLE file, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, data.data() + done, chunk, &written, nullptr)) return false;
    done += written;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The errno nearest to a Windows error, for the callers that report a folder's failure by errno.
int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// A device name (NUL, CON, COM1...) opens the device in every folder: refused before any open
// (opening a serial port raises its lines). What opens as something other than a file on a disk
// (a pipe, a console) is refused too.
void RefuseDeviceName(const std::string& path) {
  if (IsWindowsDeviceName(path)) throw WindowsDeviceSettingsPath(path);
}
void RefuseNonDisk(HANDLE file, const std::string& path) {
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_PIPE) throw NotARegularSettingsFile(path, NonRegularKind::Fifo);
  if (type != FILE_TYPE_DISK) throw NotARegularSettingsFile(path, NonRegularKind::Device);
}

}  // namespace

std::string ReadFileShared(const std::string& path) {
  RefuseDeviceName(path);
  UniqueHandle file(OpenExisting(path, GENERIC_READ));
  if (!file.Valid()) ThrowFileError(path, GetLastError());
  RefuseNonDisk(file.Get(), path);
  // A writer holds the exclusive lock while it replaces the file: refuse rather than wait.
  if (!LockWholeFile(file.Get(), 0)) ThrowFileError(path, GetLastError());
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) ThrowFileError(path, GetLastError());
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

void ReplaceFileAtomically(const std::string& path, const std::string& content) {
  // The lock lives on the current file, so readers that open it while we write are refused.
  // A file that does not exist yet has nobody to race with.
  RefuseDeviceName(path);
  UniqueHandle lock(OpenExisting(path, GENERIC_READ));
  if (!lock.Valid() && GetLastError() != ERROR_FILE_NOT_FOUND) ThrowFileError(path, GetLastError());
  if (lock.Valid()) RefuseNonDisk(lock.Get(), path);
  if (lock.Valid()) LockExclusive(lock.Get(), path);

  // One fixed name, written only while the lock is held: a save killed part-way leaves at most
  // this one file, and the next save starts it afresh. Whatever is there (a left-over, or a link
  // someone put in its place) is removed, never written through.
  const std::wstring tempPath = WideFromUtf8(TemporaryPathFor(path));
  if (!DeleteFileW(tempPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) ThrowFileError(path, GetLastError());
  UniqueHandle temp(CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!temp.Valid()) ThrowFileError(path, GetLastError());
  auto fail = [&](DWORD error) {
    temp.Reset();
    DeleteFileW(tempPath.c_str());
    ThrowFileError(path, error);
  };
  if (!WriteAll(temp.Get(), content)) fail(GetLastError());
  if (!FlushFileBuffers(temp.Get())) fail(GetLastError());
  temp.Reset();
  // A file that is open cannot be renamed over (not under Wine, nor on Windows before its POSIX
  // rename semantics): the lock goes first, and a reader that opens the file in between holds it
  // only for its read, so the rename is tried again for as long as a writer waits for a reader.
  lock.Reset();
  // The rename is written through before it returns: a kill leaves the old file or the new one.
  const std::wstring target = WideFromUtf8(path);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= kWaitAttempts) fail(error);
    std::this_thread::sleep_for(kWaitStep);
  }
}

std::string ResolveSymbolicLinks(const std::string& path) {
  // Only a link whose target exists can be resolved here (the system does it on opening); a
  // dangling one is replaced itself by a save.
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  UniqueHandle file(CreateFileW(WideFromUtf8(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return path;
  std::wstring target(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(file.Get(), target.data(), static_cast<DWORD>(target.size()),
                                            FILE_NAME_NORMALIZED);
  if (n == 0 || n >= target.size()) return path;
  target.resize(n);
  if (target.rfind(L"\\\\?\\", 0) == 0 && target.rfind(L"\\\\?\\UNC\\", 0) != 0) target.erase(0, 4);
  return Utf8FromWide(target);
}

std::string ExecutableDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".\\";
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
  }
  const std::string path = Utf8FromWide(buffer);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

bool DirectoryWritableByUs(const std::string& directory) {
  // Windows has no access(2) answer that accounts for every ACL, so create a file there: one that
  // the system removes as its handle closes.
  std::string probe = directory;
  if (!probe.empty() && !IsSeparator(probe.back())) probe += '\\';
  probe += ".barrier-emulator-write-probe-" + std::to_string(GetCurrentProcessId());
  UniqueHandle file(CreateFileW(WideFromUtf8(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return file.Valid();
}

int CreatePrivateDirectories(const std::string& path) {
  // The folders inherit their parent's rights: under %APPDATA% those are the user's alone.
  int failure = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string prefix = path.substr(0, i);
    // Nothing to make for "", a drive ("C:") or the start of a network path ("\\server").
    if (prefix.empty() || prefix.back() == ':' || IsSeparator(prefix.back()) ||
        (prefix.size() > 2 && IsSeparator(prefix[0]) && IsSeparator(prefix[1]) &&
         prefix.find_first_of("\\/", 2) == std::string::npos))
      continue;
    if (!CreateDirectoryW(WideFromUtf8(prefix).c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && failure == 0) failure = ErrnoFromWindows(error);
    }
  }
  return failure;
}

std::string UserDatabaseHome() { return EnvironmentVariable(L"USERPROFILE"); }

bool PathExistsAsIs(const std::string& path) {
  // The attributes of a link are its own: a dangling link counts.
  return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileExists(const std::string& path) {
  RefuseDeviceName(path);  // never opened, not even to look
  UniqueHandle file(CreateFileW(WideFromUtf8(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.Valid()) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  ThrowFileError(path, error);
}
