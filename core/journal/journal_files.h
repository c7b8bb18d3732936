#pragma once
// The journal's files in one directory: "journal-YYYY-MM-DD-NNN.csv", a new one for each day (by
// UTC) and whenever the current one has reached its size, numbered so that names sort by age.
// Each file starts with the CSV header. Before a new file is begun, the oldest files are removed
// until the others and the new one's full size fit in the total, so the directory never holds more
// than maxTotalBytes (give or take one batch). Used by the journal's writer thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal_record.h"

struct JournalFileLimits {
  std::uint64_t maxFileBytes = 4u << 20;
  std::uint64_t maxTotalBytes = 64u << 20;
};

class JournalFiles {
 public:
  JournalFiles(std::string directory, JournalFileLimits limits);
  ~JournalFiles();
  JournalFiles(const JournalFiles&) = delete;
  JournalFiles& operator=(const JournalFiles&) = delete;

  // Appends the records, one write per file touched. Returns an empty string, or what failed.
  std::string Append(const std::vector<JournalRecord>& records);

  // The journal files of the directory, oldest first (full paths).
  static std::vector<std::string> List(const std::string& directory);

  const std::string& CurrentPath() const { return path_; }

 private:
  std::string OpenFor(std::int64_t wallUs);  // empty, or what failed
  void MakeRoom();
  std::string WriteAll(const std::string& text);

  std::string directory_;
  JournalFileLimits limits_;
  int fd_ = -1;
  std::string path_;
  std::string day_;
  std::uint64_t size_ = 0;
};

// $XDG_STATE_HOME/barrier-emulator, or ~/.local/state/barrier-emulator; empty when neither
// XDG_STATE_HOME nor HOME is set to an absolute path.
std::string JournalDirectory();
