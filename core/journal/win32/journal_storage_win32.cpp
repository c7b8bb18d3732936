// The journal's file calls on Windows. Files are opened with FILE_FLAG_OPEN_REPARSE_POINT, so a
// link (symbolic link, junction, any reparse point) at the name is opened as itself, never
// followed, and then refused; what was opened is checked before a byte goes into it.
//
// Ownership is not checked as on POSIX: the folder, under %LOCALAPPDATA%, is the user's alone by
// its rights, and a file's owner there says nothing more.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "base/win32/unique_handle.h"
#include "base/win32/windows_text.h"
#include "journal/journal_storage.h"

namespace {

constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;  // readers and the pruning of old files
constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

std::string LastErrorText() { return WindowsErrorText(GetLastError()); }

class Win32JournalFile : public JournalFile {
 public:
  Win32JournalFile(UniqueHandle file, std::uint64_t size) : file_(std::move(file)), sizeAtOpen_(size) {}

  std::uint64_t SizeAtOpen() const override { return sizeAtOpen_; }

  std::optional<char> LastByte() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.Get(), &size) || size.QuadPart == 0) return std::nullopt;
    OVERLAPPED at{};
    const auto offset = static_cast<std::uint64_t>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    char last = 0;
    DWORD n = 0;
    if (!ReadFile(file_.Get(), &last, 1, &n, &at) || n != 1) return std::nullopt;
    return last;
  }

  std::string Append(const std::string& data) override {
    // Always at the end, as O_APPEND writes (a Truncate may have moved the end back).
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file_.Get(), zero, nullptr, FILE_END)) return LastErrorText();
    std::size_t done = 0;
    while (done < data.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
      DWORD written = 0;
      if (!WriteFile(file_.Get(), data.data() + done, chunk, &written, nullptr)) return LastErrorText();
      done += written;
    }
    return std::string();
  }

  std::string Truncate(std::uint64_t size) override {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.Get())) return LastErrorText();
    return std::string();
  }

 private:
  UniqueHandle file_;
  std::uint64_t sizeAtOpen_;
};

JournalFileOpening Refused(JournalFileRefusal why, std::string reason = {}) {
  JournalFileOpening o;
  o.outcome = JournalFileOpening::Outcome::Refused;
  o.refusal = why;
  o.reason = std::move(reason);
  return o;
}

JournalFileOpening Failed(std::string reason) {
  JournalFileOpening o;
  o.outcome = JournalFileOpening::Outcome::Failed;
  o.reason = std::move(reason);
  return o;
}

// The file just opened at a name, if it is one the journal may write: a plain disk file with a
// single name.
JournalFileOpening Checked(UniqueHandle file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.Get(), &info)) return Failed(LastErrorText());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Refused(JournalFileRefusal::Link);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file.Get()) != FILE_TYPE_DISK)
    return Refused(JournalFileRefusal::NotRegular);
  if (info.nNumberOfLinks != 1) return Refused(JournalFileRefusal::SecondName);
  JournalFileOpening o;
  o.outcome = JournalFileOpening::Outcome::Opened;
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  o.file = std::make_unique<Win32JournalFile>(std::move(file), size);
  return o;
}

class Win32JournalStorage : public JournalStorage {
 public:
  std::string MakeFolder(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(path), ec);
    return ec ? ec.message() : std::string();
  }

  std::vector<JournalFolderEntry> List(const std::string& folder) override {
    std::vector<JournalFolderEntry> entries;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(WideFromUtf8(folder + "\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
      JournalFolderEntry entry;
      entry.name = Utf8FromWide(found.cFileName);
      if (entry.name == "." || entry.name == "..") continue;
      entry.regular = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                                  FILE_ATTRIBUTE_DEVICE));
      entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
  }

  JournalFileOpening Create(const std::string& path) override {
    // CREATE_NEW fails on anything at the name, a link to nowhere included.
    UniqueHandle file(CreateFileW(WideFromUtf8(path).c_str(), kAccess, kShare, nullptr, CREATE_NEW, kFlags, nullptr));
    if (file.Valid()) return Checked(std::move(file));
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      JournalFileOpening o;
      o.outcome = JournalFileOpening::Outcome::Taken;
      return o;
    }
    return Failed(WindowsErrorText(error));
  }

  JournalFileOpening Continue(const std::string& path) override {
    const std::wstring name = WideFromUtf8(path);
    UniqueHandle file(CreateFileW(name.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (file.Valid()) return Checked(std::move(file));
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_SHARING_VIOLATION) {
      // A folder is opened only with backup semantics: its refusal looks like one of rights.
      const DWORD attributes = GetFileAttributesW(name.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Refused(JournalFileRefusal::NotRegular);
      return Refused(JournalFileRefusal::NotWritable, WindowsErrorText(error));
    }
    return Failed(WindowsErrorText(error));
  }

  bool Remove(const std::string& path) override { return DeleteFileW(WideFromUtf8(path).c_str()) != 0; }
};

}  // namespace

JournalStorage& SystemJournalStorage() {
  static Win32JournalStorage storage;
  return storage;
}
