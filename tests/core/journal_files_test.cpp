// The journal on disk: the writer thread, the files by day and by size, the bound on their total,
// and what a crash leaves behind.
#include <gtest/gtest.h>
#ifndef _WIN32  // a child process killed mid-run
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_journal_clock.h"
#include "journal/journal.h"
#include "journal/journal_csv.h"
#include "journal/journal_files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;


std::vector<JournalRecord> ReadAll(const std::string& dir) {
  std::vector<JournalRecord> all;
  for (const auto& path : JournalFiles::List(dir)) {
    std::ifstream in(path, std::ios::binary);
    for (auto& r : ReadJournalCsv(in)) all.push_back(std::move(r));
  }
  return all;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(JournalOnDisk, TheFilesHoldExactlyWhatWasRecorded) {
  TempDir dir;
  FakeJournalClock clock;
  JournalOptions options;
  options.directory = dir.Path() + "/state/barrier-emulator";  // made on the first write
  Journal journal(options, clock);
  for (int i = 0; i < 200; ++i) {
    clock.Advance(1000);
    journal.InputChanged(ModemLine::Cts, i % 2 == 0);
    if (i == 100) journal.ErrorShown("Сбой, \"порт\"\nвторая строка");
  }
  journal.Flush();
  EXPECT_EQ(ReadAll(options.directory), journal.History());
  journal.RemoteButton(true, Actor::Operator);
  journal.Close();
  const auto files = JournalFiles::List(options.directory);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0]).filename(), "journal-2025-12-06-000.csv");
  EXPECT_EQ(FirstLine(files[0]), kJournalCsvHeader);
  const auto back = ReadAll(options.directory);
  EXPECT_EQ(back, journal.History());
  EXPECT_EQ(back.back().kind, RecordKind::SessionEnd);
  EXPECT_EQ(back[back.size() - 2].kind, RecordKind::CycleAbandoned);
  EXPECT_EQ(journal.LastWriteFailure(), "");
}

TEST(JournalOnDisk, ANewFileEachDayAndAContinuedOneAfterARestart) {
  TempDir dir;
  FakeJournalClock clock;
  clock.SetWallUs(1'765'065'599'000'000);  // 2025-12-06T23:59:59Z
  JournalOptions options;
  options.directory = dir.Path();
  {
    Journal journal(options, clock);
    clock.Advance(2'000'000);  // past midnight
    journal.OutputChanged(ModemLine::Tx, true);
  }
  {
    Journal journal(options, clock);  // the next run on the same day continues that day's file
  }
  const auto files = JournalFiles::List(dir.Path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::path(files[0]).filename(), "journal-2025-12-06-000.csv");
  EXPECT_EQ(fs::path(files[1]).filename(), "journal-2025-12-07-000.csv");
  std::ifstream second(files[1]);
  const auto records = ReadJournalCsv(second);
  ASSERT_EQ(records.size(), 4u);  // output, session_end, session_start, session_end
  EXPECT_EQ(records[0].kind, RecordKind::Output);
  EXPECT_EQ(records[2].kind, RecordKind::SessionStart);
}

TEST(JournalOnDisk, TheTotalStaysBoundedAndTheOldestGoFirst) {
  TempDir dir;
  JournalFileLimits limits;
  limits.maxFileBytes = 4096;
  limits.maxTotalBytes = 16384;
  JournalFiles files(dir.Path(), limits);
  FakeJournalClock clock;
  std::uint64_t seq = 0;
  for (int batch = 0; batch < 100; ++batch) {
    std::vector<JournalRecord> records;
    for (int i = 0; i < 20; ++i) {
      JournalRecord r;
      r.seq = ++seq;
      clock.Advance(1000);
      r.monoUs = clock.monoUs;
      r.wallUs = clock.WallUs();
      r.kind = RecordKind::DataReceived;
      r.value = 1638;
      records.push_back(r);
    }
    const JournalAppendResult result = files.Append(records);
    ASSERT_FALSE(result.failure) << result.failure->Text();
    ASSERT_EQ(result.written, records.size());
    std::uint64_t total = 0;
    for (const auto& f : JournalFiles::List(dir.Path())) {
      EXPECT_LT(fs::file_size(f), limits.maxFileBytes + 200) << f;
      total += fs::file_size(f);
    }
    ASSERT_LE(total, limits.maxTotalBytes) << "after batch " << batch;
  }
  const auto list = JournalFiles::List(dir.Path());
  EXPECT_GE(list.size(), 3u);
  for (const auto& f : list) EXPECT_EQ(FirstLine(f), kJournalCsvHeader);
  // What is left is the newest stretch, whole: consecutive numbers up to the last one written.
  const auto back = ReadAll(dir.Path());
  ASSERT_FALSE(back.empty());
  EXPECT_GT(back.front().seq, 1u);
  EXPECT_EQ(back.back().seq, seq);
  for (std::size_t i = 1; i < back.size(); ++i) ASSERT_EQ(back[i].seq, back[i - 1].seq + 1);
}

TEST(JournalOnDisk, ALineCutShortByACrashIsClosedBeforeTheNextRecord) {
  TempDir dir;
  const std::string path = dir.Path() + "/journal-2025-12-06-000.csv";
  {
    std::ofstream out(path);
    out << kJournalCsvHeader << "\n1,1.000,2025-12-06T05:46:40.000Z,input,CTS,1,,\n2,2.000,2025-12-0";
  }
  FakeJournalClock clock;
  JournalOptions options;
  options.directory = dir.Path();
  { Journal journal(options, clock); }
  std::ifstream in(path);
  const auto records = ReadJournalCsv(in);
  ASSERT_EQ(records.size(), 3u) << std::ifstream(path).rdbuf();
  EXPECT_EQ(records[0].line, ModemLine::Cts);
  EXPECT_EQ(records[1].kind, RecordKind::SessionStart);
  EXPECT_EQ(records[2].kind, RecordKind::SessionEnd);
}

#ifndef _WIN32
// A child process records as fast as it can and flushes every 100 records, telling the parent
// through a pipe how far each flush got; the parent kills it with SIGKILL in the middle of the
// run. Every record up to the last flush reported must be in the file, whole, with nothing
// broken after it.
TEST(JournalOnDisk, KilledInTheMiddleOfARunTheFileHoldsEverythingUpToTheLastFlush) {
  TempDir dir;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    SystemJournalClock clock;
    JournalOptions options;
    options.directory = dir.Path();
    Journal journal(options, clock);
    for (std::uint64_t i = 1;; ++i) {
      journal.InputChanged(ModemLine::Dsr, i % 2 == 1);
      if (i % 100 == 0) {
        journal.Flush();
        const std::uint64_t flushed = i + 1;  // the session_start came first
        if (::write(report[1], &flushed, sizeof flushed) != sizeof flushed) ::_exit(1);
      }
    }
  }
  ::close(report[1]);
  std::uint64_t flushed = 0, got = 0;
  for (int reports = 0; reports < 200 && ::read(report[0], &got, sizeof got) == sizeof got; ++reports) flushed = got;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  while (::read(report[0], &got, sizeof got) == sizeof got) flushed = got;  // reports sent before the kill
  ::close(report[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(flushed, 20000u);

  const auto files = JournalFiles::List(dir.Path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream again(text);
  const auto back = ReadJournalCsv(again);
  ASSERT_GE(back.size(), flushed);
  for (std::size_t i = 0; i < back.size(); ++i) {
    ASSERT_EQ(back[i].seq, i + 1);
    if (i > 0) {
      ASSERT_EQ(back[i].value, i % 2 == 1 ? 1 : 0) << i;
    }
  }
  // Only a last line the kill cut short may be left out, never a line in the middle.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(lines, back.size() + 1);
}
#endif  // !_WIN32

}  // namespace
