// The journal when the disk fails it, on a file system in memory (FakeJournalStorage): a disk
// that fills up and frees again, a folder that cannot be made, names planted with what is not the
// journal's; what the files hold afterwards, what the operator is told and how often, and how
// often the folder is read.
#include <gtest/gtest.h>

#include <sstream>

#include "fake_journal_clock.h"
#include "fake_journal_storage.h"
#include "journal/journal.h"
#include "journal/journal_csv.h"
#include "journal/journal_files.h"

namespace {

// The journal's clock from 5 s, each read 1 ms later: no two records share a time.
constexpr std::int64_t kStartUs = 5'000'000, kStepPerReadUs = 1000;

const std::string kDir = "/state/barrier-emulator";
const std::string kFirstFile = kDir + "/journal-2025-12-06-000.csv";

JournalOptions OptionsOn(FakeJournalStorage& storage) {
  JournalOptions options;
  options.directory = kDir;
  options.storage = &storage;
  return options;
}

std::vector<JournalRecord> RecordsIn(const std::string& text) {
  std::istringstream in(text);
  return ReadJournalCsv(in);
}

struct FullDiskCase {
  const char* when;
  std::uint64_t freeBytes;  // when the journal starts
};

// Records go to a disk that fills up (after `freeBytes`), then space comes back and more records
// follow. The file must begin with its header, hold whole lines only, and hold every record that
// got there in order with one "dropped" record in the gap that counts exactly what is missing;
// the failure shows while the disk is full and clears when writing resumes.
void CheckFullDisk(const FullDiskCase& c) {
  FakeJournalStorage storage;
  storage.freeBytes = c.freeBytes;
  FakeJournalClock clock{kStartUs, kStepPerReadUs};
  Journal journal(OptionsOn(storage), clock);
  for (int i = 0; i < 6; ++i) journal.InputChanged(ModemLine::Cts, i % 2 == 0);
  journal.Flush();
  EXPECT_NE(journal.LastWriteFailure().find(FakeJournalStorage::kNoSpace), std::string::npos)
      << journal.LastWriteFailure();
  for (int i = 0; i < 4; ++i) journal.InputChanged(ModemLine::Dsr, i % 2 == 0);
  journal.Flush();  // still full

  storage.freeBytes.reset();  // space comes back
  journal.InputChanged(ModemLine::Dcd, true);
  journal.Flush();
  EXPECT_EQ(journal.LastWriteFailure(), "");
  journal.Close();

  ASSERT_EQ(storage.files.size(), 1u);
  const std::string& text = storage.files.at(kFirstFile);
  EXPECT_EQ(text.substr(0, text.find('\n')), kJournalCsvHeader) << text;
  const std::vector<JournalRecord> written = RecordsIn(text);
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), written.size() + 1)
      << "a line is broken:\n" << text;

  const std::vector<JournalRecord> history = journal.History();
  std::vector<JournalRecord> expected;
  std::uint64_t next = 1, dropped = 0;
  for (const auto& r : written) {
    if (r.kind == RecordKind::Dropped) {
      ASSERT_EQ(dropped, 0u) << "one dropped record only";
      dropped = static_cast<std::uint64_t>(r.value.value_or(0));
      EXPECT_EQ(r.seq, next + dropped - 1) << "the dropped record stands where the last record lost stood";
      next += dropped;
      continue;
    }
    ASSERT_EQ(r.seq, next) << "a gap without a dropped record before seq " << r.seq << ":\n" << text;
    EXPECT_EQ(r, history[r.seq - 1]);
    ++next;
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(next, history.size() + 1) << "the last records are written";
  EXPECT_EQ(journal.DroppedRecords(), dropped);
}

TEST(JournalDiskFailure, AfterAFullDiskTheFileHasItsHeaderWholeLinesAndCountsWhatWasLost) {
  const std::string header = std::string(kJournalCsvHeader) + "\n";
  for (const FullDiskCase& c : std::vector<FullDiskCase>{
           {"before the first byte", 0},
           {"in the middle of the header", 20},
           {"after the header", header.size()},
           {"in the middle of the first record", header.size() + 30},
           {"after a few records", header.size() + 250},
       }) {
    SCOPED_TRACE(c.when);
    CheckFullDisk(c);
  }
}

TEST(JournalDiskFailure, TheOperatorIsToldOnceUntilWritingResumesAndAgainWhenItFailsAnew) {
  FakeJournalStorage storage;
  storage.folderFailure = "Permission denied";
  FakeJournalClock clock{kStartUs, kStepPerReadUs};
  Journal journal(OptionsOn(storage), clock);
  auto recordAndFlush = [&] {
    journal.InputChanged(ModemLine::Cts, true);
    journal.Flush();
  };
  recordAndFlush();  // fails before anyone listens: told when someone does
  std::vector<JournalProblem> told;
  journal.SetOnNotice([&](const JournalProblem& p) { told.push_back(p); });
  ASSERT_EQ(told.size(), 1u);
  recordAndFlush();
  recordAndFlush();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, JournalProblem::Kind::NotWritten);
  EXPECT_EQ(told[0].reason, "Permission denied");
  EXPECT_EQ(journal.WriteProblem(), told[0]);
  EXPECT_NE(told[0].Text().find("Permission denied"), std::string::npos);

  storage.folderFailure.clear();
  recordAndFlush();
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(journal.WriteProblem(), std::nullopt);

  storage.freeBytes = 0;  // and now the disk fills
  recordAndFlush();
  recordAndFlush();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].reason, FakeJournalStorage::kNoSpace);
  EXPECT_EQ(told[1].path, kFirstFile);

  journal.SetOnNotice(nullptr);
  storage.freeBytes.reset();
  recordAndFlush();
  storage.freeBytes = 0;
  recordAndFlush();
  EXPECT_EQ(told.size(), 2u);  // unhooked
}

// Something not the journal's stands at the first name of the day, and at the name the journal
// comes to when its file is full: each is told once and left alone, and every record is written.
TEST(JournalDiskFailure, EachNameRefusedIsToldOnceAndTheJournalGoesOn) {
  FakeJournalStorage storage;
  storage.planted[kDir + "/journal-2025-12-06-000.csv"] = JournalFileRefusal::Link;
  FakeJournalClock clock{kStartUs, kStepPerReadUs};
  std::vector<JournalProblem> told;
  std::vector<JournalRecord> history;
  {
    JournalOptions options = OptionsOn(storage);
    options.files.maxFileBytes = 200;  // a header and two records or so
    Journal journal(options, clock);
    journal.SetOnNotice([&](const JournalProblem& p) { told.push_back(p); });
    for (int i = 0; i < 8; ++i) {
      journal.InputChanged(ModemLine::Cts, i % 2 == 0);
      journal.Flush();  // the writer is idle until the next record
      if (i == 0) storage.planted[kDir + "/journal-2025-12-06-002.csv"] = JournalFileRefusal::SecondName;
    }
    EXPECT_EQ(journal.WriteProblem(), std::nullopt);
    journal.Close();
    history = journal.History();
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].kind, JournalProblem::Kind::FileRefused);
  EXPECT_EQ(told[0].path, kDir + "/journal-2025-12-06-000.csv");
  EXPECT_EQ(told[1].kind, JournalProblem::Kind::FileRefused);
  EXPECT_EQ(told[1].path, kDir + "/journal-2025-12-06-002.csv");
  EXPECT_NE(told[0].reason, told[1].reason);
  EXPECT_EQ(storage.files.count(told[0].path) + storage.files.count(told[1].path), 0u);
  std::vector<JournalRecord> written;
  for (const auto& path : JournalFiles::List(kDir, storage))
    for (auto& r : RecordsIn(storage.files.at(path))) written.push_back(std::move(r));
  EXPECT_EQ(written, history);
  EXPECT_GE(storage.files.size(), 3u);
}

// The current file stays open from batch to batch: the folder is read to begin a file, never
// for a batch.
TEST(JournalDiskFailure, TheFolderIsReadOnlyToBeginAFile) {
  FakeJournalStorage storage;
  FakeJournalClock clock{kStartUs, kStepPerReadUs};
  {
    Journal journal(OptionsOn(storage), clock);
    for (int i = 0; i < 50; ++i) {
      journal.InputChanged(ModemLine::Cts, i % 2 == 0);
      journal.Flush();
    }
  }
  EXPECT_EQ(storage.lists, 1);
  EXPECT_EQ(storage.creates, 1);
  EXPECT_EQ(storage.continues, 0);
}

// A day that already has its 998th and 999th files full: the next files are numbered on past 999,
// each begun with one reading of the folder, and none grows past the size bound.
TEST(JournalDiskFailure, PastTheThousandthFileEachFileIsBegunOnceAndStaysInItsBound) {
  FakeJournalStorage storage;
  const std::string full = std::string(kJournalCsvHeader) + "\n" + std::string(5000, 'x') + "\n";
  storage.files[kDir + "/journal-2025-12-06-998.csv"] = full;
  storage.files[kDir + "/journal-2025-12-06-999.csv"] = full;
  JournalFileLimits limits;
  limits.maxFileBytes = 1024;
  limits.maxTotalBytes = 1u << 20;
  JournalFiles files(kDir, limits, storage);
  FakeJournalClock clock{kStartUs, kStepPerReadUs};
  std::uint64_t seq = 0;
  for (int batch = 0; batch < 100; ++batch) {
    std::vector<JournalRecord> records;
    for (int i = 0; i < 5; ++i) {
      JournalRecord r;
      r.seq = ++seq;
      r.monoUs = clock.MonotonicUs();
      r.wallUs = clock.WallUs();
      r.kind = RecordKind::DataReceived;
      r.value = 1638;
      records.push_back(r);
    }
    const JournalAppendResult result = files.Append(records);
    ASSERT_FALSE(result.failure) << result.failure->Text();
    ASSERT_EQ(result.written, records.size());
  }
  const int begun = static_cast<int>(storage.files.size()) - 2;
  EXPECT_GE(begun, 10);
  EXPECT_EQ(storage.lists, begun);
  EXPECT_EQ(storage.creates, begun + 1);  // and once for the full 999th, taken
  EXPECT_EQ(storage.continues, 1);
  for (const auto& [path, text] : storage.files) {
    if (text == full) continue;
    EXPECT_LT(text.size(), limits.maxFileBytes + 100) << path;
    EXPECT_EQ(text.substr(0, text.find('\n')), kJournalCsvHeader) << path;
  }
  const std::vector<std::string> listed = JournalFiles::List(kDir, storage);
  ASSERT_EQ(listed.size(), storage.files.size());
  EXPECT_EQ(listed[0], kDir + "/journal-2025-12-06-998.csv");
  EXPECT_EQ(listed[2], kDir + "/journal-2025-12-06-1000.csv");
  EXPECT_EQ(listed.back(), kDir + "/journal-2025-12-06-" + std::to_string(999 + begun) + ".csv");
}

}  // namespace
