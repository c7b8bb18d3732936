#pragma once
// The journal's files in one directory: "journal-YYYY-MM-DD-NNN.csv", a new one for each day (by
// UTC) and whenever the current one has reached its size. The number has at least three digits and
// as many more as it needs, so it never runs out; List() orders by day and number (by age). Each
// file starts with the CSV header and holds whole lines only: a write that fails (a full disk) is
// cut back off the file, so an empty file still gets its header first when writing resumes. Before
// a new file is begun, the oldest files are removed until the others and the new one's full size
// fit in the total, so the directory never holds more than maxTotalBytes (give or take one batch).
//
// The current file stays open from batch to batch; the directory is listed only to begin a file.
// A name that holds something that is not the journal's own (see journal_storage.h) is refused,
// with a message, and the next number taken. Used by the journal's writer thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_record.h"
#include "journal/journal_storage.h"

struct JournalFileLimits {
  std::uint64_t maxFileBytes = 4u << 20;
  std::uint64_t maxTotalBytes = 64u << 20;
};

// What went wrong with one journal file.
struct JournalProblem {
  enum class Kind { NotWritten, FileRefused };
  Kind kind = Kind::NotWritten;
  std::string path;
  std::string reason;  // the system's text, or why the file is not the journal's

  std::string Text() const;  // for the operator: what, why, and the file on a line of its own
  bool operator==(const JournalProblem& o) const { return kind == o.kind && path == o.path && reason == o.reason; }
  bool operator!=(const JournalProblem& o) const { return !(*this == o); }
};

struct JournalAppendResult {
  std::size_t written = 0;                // records that reached a file, counted from the first
  std::vector<JournalProblem> refused;    // names left alone on the way, one each
  std::optional<JournalProblem> failure;  // why the rest did not reach a file
};

class JournalFiles {
 public:
  JournalFiles(std::string directory, JournalFileLimits limits, JournalStorage& storage = SystemJournalStorage());
  ~JournalFiles();
  JournalFiles(const JournalFiles&) = delete;
  JournalFiles& operator=(const JournalFiles&) = delete;

  // Appends the records in order, one write per file touched, until one fails.
  JournalAppendResult Append(const std::vector<JournalRecord>& records);

  // The journal files of the directory (regular files only), oldest first (full paths).
  static std::vector<std::string> List(const std::string& directory, JournalStorage& storage = SystemJournalStorage());

  const std::string& CurrentPath() const { return path_; }

 private:
  bool Open(const std::string& day, JournalAppendResult& result);
  void MakeRoom(const std::vector<JournalFolderEntry>& entries);
  std::optional<JournalProblem> Write(const std::string& rows);

  std::string directory_;
  JournalFileLimits limits_;
  JournalStorage& storage_;
  std::unique_ptr<JournalFile> file_;
  std::string path_;
  std::string day_;         // of the current file, or of the number to try next
  std::uint64_t number_ = 0;  // of the current file, or the next to try
  bool numberKnown_ = false;  // number_ holds for day_ (else the directory is listed for it)
  std::string roomMadeFor_;   // the name the directory was last listed and made room for
  std::uint64_t size_ = 0;    // of the current file: all whole lines
  bool lineOpen_ = false;     // the current file ends in a line a crash cut short
};

// Where the journal lives, from the platform part: on POSIX $XDG_STATE_HOME/barrier-emulator, or
// ~/.local/state/barrier-emulator, empty when neither XDG_STATE_HOME nor HOME is set to an absolute
// path; on Windows %LOCALAPPDATA%\barrier-emulator, empty when the folder is unknown.
std::string JournalDirectory();
