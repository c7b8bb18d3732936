#include "journal/journal_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "journal/journal_csv.h"
#include "journal/journal_texts.h"

namespace {
constexpr const char* kPrefix = "journal-";
constexpr const char* kSuffix = ".csv";
constexpr std::size_t kDayLength = 10;  // YYYY-MM-DD
// Names refused in a row before the journal gives up on this batch (someone plants faster).
constexpr int kMaxRefusedInARow = 100;

// journal-YYYY-MM-DD-NNN.csv, with three digits or more: the day and the number.
bool ParseJournalName(const std::string& name, std::string& day, std::uint64_t& number) {
  const std::size_t prefix = std::char_traits<char>::length(kPrefix), suffix = std::char_traits<char>::length(kSuffix);
  const std::size_t digitsAt = prefix + kDayLength + 1;
  if (name.size() < digitsAt + 3 + suffix || name.compare(0, prefix, kPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0 || name[digitsAt - 1] != '-')
    return false;
  const std::string digits = name.substr(digitsAt, name.size() - suffix - digitsAt);
  if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  day = name.substr(prefix, kDayLength);
  number = std::strtoull(digits.c_str(), nullptr, 10);
  return true;
}

std::string NameOf(const std::string& day, std::uint64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(number));
  return kPrefix + day + "-" + digits + kSuffix;
}

std::string DayOf(std::int64_t wallUs) { return FormatWallUtc(wallUs).substr(0, kDayLength); }

const char* RefusalText(JournalFileRefusal refusal) {
  switch (refusal) {
    case JournalFileRefusal::Link: return journal_text::kRefusedLink;
    case JournalFileRefusal::NotRegular: return journal_text::kRefusedNotRegular;
    case JournalFileRefusal::OtherOwner: return journal_text::kRefusedOtherOwner;
    case JournalFileRefusal::SecondName: return journal_text::kRefusedSecondName;
    case JournalFileRefusal::NotWritable: return journal_text::kRefusedNotWritable;
  }
  return journal_text::kRefusedNotRegular;
}

struct JournalName {
  std::string day;
  std::uint64_t number;
  const JournalFolderEntry* entry;
  bool operator<(const JournalName& o) const { return std::tie(day, number) < std::tie(o.day, o.number); }
};

// The journal's names in the folder, oldest first.
std::vector<JournalName> JournalNames(const std::vector<JournalFolderEntry>& entries) {
  std::vector<JournalName> names;
  for (const auto& e : entries) {
    JournalName n{{}, 0, &e};
    if (ParseJournalName(e.name, n.day, n.number)) names.push_back(std::move(n));
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

std::string JournalProblem::Text() const {
  const char* what = kind == Kind::NotWritten ? journal_text::kNotWritten : journal_text::kFileRefused;
  return what + reason + "\n" + journal_text::kFile + path;
}

JournalFiles::JournalFiles(std::string directory, JournalFileLimits limits, JournalStorage& storage)
    : directory_(std::move(directory)), limits_(limits), storage_(storage) {}

JournalFiles::~JournalFiles() = default;

std::vector<std::string> JournalFiles::List(const std::string& directory, JournalStorage& storage) {
  const std::vector<JournalFolderEntry> entries = storage.List(directory);
  std::vector<std::string> paths;
  for (const auto& n : JournalNames(entries))
    if (n.entry->regular) paths.push_back(directory + "/" + n.entry->name);
  return paths;
}

void JournalFiles::MakeRoom(const std::vector<JournalFolderEntry>& entries) {
  const std::string keep = NameOf(day_, number_);  // the file about to be continued, if it is there
  std::uint64_t total = 0;
  std::vector<JournalName> names = JournalNames(entries);
  for (const auto& n : names)
    if (n.entry->regular) total += n.entry->size;
  for (const auto& n : names) {
    if (total + limits_.maxFileBytes <= limits_.maxTotalBytes) break;
    if (!n.entry->regular || n.entry->name == keep) continue;  // only the journal's own files go
    if (storage_.Remove(directory_ + "/" + n.entry->name)) total -= n.entry->size;
  }
}

bool JournalFiles::Open(const std::string& day, JournalAppendResult& result) {
  file_.reset();
  // The folder is read once for each file begun: for the day's last number, and to make room.
  // A retry of the same name after a failure reads it no more.
  const std::string made = storage_.MakeFolder(directory_);
  if (!made.empty()) {
    result.failure = JournalProblem{JournalProblem::Kind::NotWritten, directory_, made};
    return false;
  }
  const bool findNumber = day != day_ || !numberKnown_;
  if (findNumber || roomMadeFor_ != NameOf(day, number_)) {
    const std::vector<JournalFolderEntry> entries = storage_.List(directory_);
    if (findNumber) {
      // Today's last file is continued while it has room; otherwise the next number.
      day_ = day;
      number_ = 0;
      for (const auto& n : JournalNames(entries))
        if (n.day == day_) number_ = std::max(number_, n.number);
      numberKnown_ = true;
    }
    MakeRoom(entries);
    roomMadeFor_ = NameOf(day_, number_);
  }
  for (int refused = 0;; ++number_) {
    const std::string path = directory_ + "/" + NameOf(day_, number_);
    JournalFileOpening opening = storage_.Create(path);
    if (opening.outcome == JournalFileOpening::Outcome::Taken) opening = storage_.Continue(path);
    switch (opening.outcome) {
      case JournalFileOpening::Outcome::Opened:
        if (opening.file->SizeAtOpen() >= limits_.maxFileBytes) continue;  // full already
        size_ = opening.file->SizeAtOpen();
        lineOpen_ = size_ > 0 && opening.file->LastByte() != '\n';
        file_ = std::move(opening.file);
        path_ = path;
        return true;
      case JournalFileOpening::Outcome::Refused: {
        std::string why = RefusalText(opening.refusal);
        if (!opening.reason.empty()) why += " (" + opening.reason + ")";
        result.refused.push_back(JournalProblem{JournalProblem::Kind::FileRefused, path, why});
        if (++refused < kMaxRefusedInARow) continue;
        result.failure = result.refused.back();
        result.failure->kind = JournalProblem::Kind::NotWritten;
        ++number_;
        return false;
      }
      case JournalFileOpening::Outcome::Taken:
      case JournalFileOpening::Outcome::Failed:
        result.failure = JournalProblem{JournalProblem::Kind::NotWritten, path, opening.reason};
        return false;  // the same name is tried again with the next batch
    }
  }
}

std::optional<JournalProblem> JournalFiles::Write(const std::string& rows) {
  std::string data;
  if (size_ == 0)
    data = std::string(kJournalCsvHeader) + "\n";
  else if (lineOpen_)
    data = "\n";  // a crash cut the last line short: the next record starts on a line of its own
  data += rows;
  const std::string failed = file_->Append(data);
  if (failed.empty()) {
    size_ += data.size();
    lineOpen_ = false;
    return std::nullopt;
  }
  JournalProblem problem{JournalProblem::Kind::NotWritten, path_, failed};
  // What part of the write got there is cut off again: the file keeps whole lines, and an empty one
  // still begins with the header when writing resumes. A file that cannot be cut back is left as
  // it is, and the next write begins a new one.
  if (!file_->Truncate(size_).empty()) {
    file_.reset();
    ++number_;
  }
  return problem;
}

JournalAppendResult JournalFiles::Append(const std::vector<JournalRecord>& records) {
  JournalAppendResult result;
  std::string rows;
  std::size_t pending = 0;
  auto writePending = [&] {
    if (pending == 0) return true;
    const std::optional<JournalProblem> failed = Write(rows);
    rows.clear();
    if (failed) {
      result.failure = failed;
      return false;
    }
    result.written += pending;
    pending = 0;
    return true;
  };
  for (const auto& r : records) {
    const std::string day = DayOf(r.wallUs);
    const bool full = file_ && size_ + rows.size() >= limits_.maxFileBytes;
    if (!file_ || day != day_ || full) {
      if (!writePending()) return result;
      if (full && day == day_) ++number_;
      if (!Open(day, result)) return result;
    }
    rows += FormatCsvRow(r);
    ++pending;
  }
  writePending();
  return result;
}
