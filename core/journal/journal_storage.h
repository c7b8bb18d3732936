#pragma once
// What the journal asks of the file system, behind one small interface: the journal's own code
// stays free of any platform's headers, and tests can make any call fail (a full disk, a folder
// that cannot be written). The POSIX calls are in posix/journal_storage_posix.cpp; a Windows one
// goes beside it (CreateFile with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT).
//
// The state folder may be shared with other programs of the user, so a file the journal writes is
// one it has just created itself (exclusive creation: nothing that stands at the name, a link to
// nowhere included, is opened or followed), or one it continues after a restart that is a regular
// file of this user with no second name, opened without following a link. Anything else at a name
// is refused, with the reason.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An open journal file, written at its end.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  virtual std::uint64_t SizeAtOpen() const = 0;
  // The file's last byte, if it has one (a crash may have cut its last line short).
  virtual std::optional<char> LastByte() = 0;
  // Writes all of `data` at the end. Empty, or the system's reason (part of it may be there).
  virtual std::string Append(const std::string& data) = 0;
  // Cuts the file back to `size` bytes. Empty, or the system's reason.
  virtual std::string Truncate(std::uint64_t size) = 0;
};

// Why a name that holds something is not the journal's to write.
enum class JournalFileRefusal {
  Link,          // a symbolic link (or another kind of link) stands at the name
  NotRegular,    // a folder, a pipe, a device...
  OtherOwner,    // a file of another user
  SecondName,    // a file that also has another name (a hard link): writing would change it there too
  NotWritable,   // a file of ours that cannot be opened for writing
};

struct JournalFileOpening {
  enum class Outcome { Opened, Taken, Refused, Failed };
  Outcome outcome = Outcome::Failed;
  std::unique_ptr<JournalFile> file;  // Opened
  JournalFileRefusal refusal = JournalFileRefusal::NotRegular;  // Refused
  std::string reason;                 // Failed, and NotWritable: the system's text
};

struct JournalFolderEntry {
  std::string name;
  std::uint64_t size = 0;
  bool regular = false;  // a regular file (links are not followed)
};

class JournalStorage {
 public:
  virtual ~JournalStorage() = default;
  // Makes the folder with its parents. Empty, or the system's reason.
  virtual std::string MakeFolder(const std::string& path) = 0;
  // Everything in the folder, in no particular order (nothing when it cannot be read).
  virtual std::vector<JournalFolderEntry> List(const std::string& folder) = 0;
  // A new, empty file of our own at `path`: Taken when anything stands there already.
  virtual JournalFileOpening Create(const std::string& path) = 0;
  // The existing file at `path`, to write on at its end: Refused unless it is ours (see above).
  virtual JournalFileOpening Continue(const std::string& path) = 0;
  virtual bool Remove(const std::string& path) = 0;
};

// The platform's file system.
JournalStorage& SystemJournalStorage();
